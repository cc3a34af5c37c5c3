// The group tree query and its changes. A move is applied to the cached tree
// at once and undone when the service refuses it; every change then reloads
// everything under ["groups"], and so does a change whose answer never came
// (the tree then shows whether it was made).
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { groupsApi } from '../api/service';
import { reloadIfUnknown } from '../api/unknownOutcome';
import { moveGroup, type Group } from './groupTree';
import type { GroupMove } from './dropZone';
import { ACCOUNTS_KEY, GROUPS_KEY } from '../api/queryKeys';

export { GROUPS_KEY };

export const GROUP_TREE_KEY = ['groups', 'tree'] as const;
const FRESH_MS = 30_000;

export function useGroupTree() {
  return useQuery({
    queryKey: GROUP_TREE_KEY,
    queryFn: () => groupsApi.tree(),
    staleTime: FRESH_MS,
  });
}

function useReloadGroups() {
  const queryClient = useQueryClient();
  return () => queryClient.invalidateQueries({ queryKey: GROUPS_KEY });
}

export function useCreateGroup() {
  const reload = useReloadGroups();
  return useMutation({
    mutationFn: ({ name, parentGroupId }: { name: string; parentGroupId: string | null }) => groupsApi.create(name.trim(), parentGroupId),
    onSuccess: reload,
    onError: reloadIfUnknown(reload),
  });
}

export function useRenameGroup() {
  const reload = useReloadGroups();
  return useMutation({
    mutationFn: ({ id, name }: { id: string; name: string }) => groupsApi.update(id, { name: name.trim() }),
    onSuccess: reload,
    onError: reloadIfUnknown(reload),
  });
}

export function useDeleteGroup() {
  const queryClient = useQueryClient();
  const reload = () =>
    Promise.all([queryClient.invalidateQueries({ queryKey: GROUPS_KEY }), queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY })]);
  return useMutation({
    mutationFn: (id: string) => groupsApi.remove(id),
    onSuccess: reload,
    onError: reloadIfUnknown(reload),
  });
}

export function useMoveGroup() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, move }: { id: string; move: GroupMove }) => groupsApi.update(id, { ...move }),
    onMutate: async ({ id, move }) => {
      await queryClient.cancelQueries({ queryKey: GROUP_TREE_KEY });
      const previous = queryClient.getQueryData<Group[]>(GROUP_TREE_KEY);
      if (previous) queryClient.setQueryData(GROUP_TREE_KEY, moveGroup(previous, id, move));
      return { previous };
    },
    onError: (_error, _input, context) => {
      if (context?.previous) queryClient.setQueryData(GROUP_TREE_KEY, context.previous);
    },
    onSettled: () => queryClient.invalidateQueries({ queryKey: GROUPS_KEY }),
  });
}
