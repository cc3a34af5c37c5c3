// The members page's queries and changes. Every change reloads the list it
// affects; nothing is patched locally.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { invitationsApi, membersApi } from '../../api/service';
import { reloadIfUnknown } from '../../api/unknownOutcome';
import type { AccessGrant, InvitationBody, MemberChange } from '../../api/records/memberRecords';

import { ACCOUNTS_KEY } from '../../api/queryKeys';

export const MEMBERS_KEY = ['members'] as const;
export const INVITATIONS_KEY = ['member-invitations'] as const;
export const accessKey = (userId: string) => ['member-account-access', userId] as const;

export function useMembersQuery() {
  return useQuery({ queryKey: MEMBERS_KEY, queryFn: () => membersApi.list() });
}

/** Open invitations; asked only for managers. */
export function useInvitationsQuery(enabled: boolean) {
  return useQuery({
    queryKey: INVITATIONS_KEY,
    queryFn: () => invitationsApi.list(),
    enabled,
  });
}

export function useAccessQuery(userId: string) {
  return useQuery({ queryKey: accessKey(userId), queryFn: () => membersApi.accountAccess(userId) });
}

function useReload() {
  const client = useQueryClient();
  return (key: readonly unknown[]) => client.invalidateQueries({ queryKey: key });
}

export function useChangeMember() {
  const reload = useReload();
  return useMutation({
    mutationFn: ({ userId, change }: { userId: string; change: MemberChange }) => membersApi.update(userId, change),
    onSuccess: () => reload(MEMBERS_KEY),
    onError: reloadIfUnknown(() => reload(MEMBERS_KEY)),
  });
}

export function useRemoveMember() {
  const reload = useReload();
  return useMutation({
    mutationFn: (userId: string) => membersApi.remove(userId),
    onSuccess: () => reload(MEMBERS_KEY),
    onError: reloadIfUnknown(() => reload(MEMBERS_KEY)),
  });
}

export function useInvite() {
  const reload = useReload();
  return useMutation({
    mutationFn: (fields: InvitationBody) => invitationsApi.create(fields),
    onSuccess: () => reload(INVITATIONS_KEY),
    onError: reloadIfUnknown(() => reload(INVITATIONS_KEY)),
  });
}

export function useRevokeInvitation() {
  const reload = useReload();
  return useMutation({
    mutationFn: (id: string) => invitationsApi.revoke(id),
    onSuccess: () => reload(INVITATIONS_KEY),
    onError: reloadIfUnknown(() => reload(INVITATIONS_KEY)),
  });
}

/** Resends an invitation; the list reloads whatever the outcome. */
export function useResendInvitation() {
  const reload = useReload();
  return useMutation({ mutationFn: (id: string) => invitationsApi.resend(id), onSettled: () => reload(INVITATIONS_KEY) });
}

export function useSaveAccess(userId: string) {
  const reload = useReload();
  const reloadAccess = () => Promise.all([reload(accessKey(userId)), reload(ACCOUNTS_KEY)]);
  return useMutation({
    mutationFn: (items: AccessGrant[]) => membersApi.setAccountAccess(userId, items),
    onSuccess: reloadAccess,
    onError: reloadIfUnknown(reloadAccess),
  });
}
