// The service operations shared by the pages: each fixes its method, path,
// request body and answer, and reads the answer where it enters the program.
// An operation whose answer no caller reads resolves with nothing.
import { anySignal, timeoutSignal } from '../foundation/timers';
import {
  readAccount,
  readAccountPage,
  type Account,
  type AccountCreationBody,
  type AccountPage,
  type AccountUpdateBody,
} from './records/accountRecord';
import { readAccountTasks, type AccountTask } from './records/accountTaskRecord';
import { readAuditPage, type AuditPageAnswer } from './records/auditRecord';
import {
  readEnabledPackages,
  readExtension,
  readExtensionList,
  type ExtensionList,
  type ExtensionPackage,
  type ExtensionRecord,
} from './records/extensionRecord';
import { readGroupTree, type Group, type GroupChange } from './records/groupRecord';
import {
  readIdentity,
  readMemberships,
  readRegistrationCode,
  readTokenAnswer,
  type Identity,
  type Membership,
  type RegistrationCodeAnswer,
  type TokenAnswer,
} from './records/identityRecords';
import {
  readEmailVerification,
  readInvitation,
  readInvitations,
  readVerified,
  type AcceptBody,
  type EmailVerification,
  type Invitation,
  type JoinBody,
} from './records/invitationRecords';
import { readLeaseAnswer, readLeaseRecord, type LeaseRecord } from './records/leaseRecord';
import {
  readAccessEntries,
  readCreatedInvitation,
  readInvitationLink,
  readMembers,
  readOpenInvitations,
  type AccessEntry,
  type AccessGrant,
  type CreatedInvitation,
  type InvitationBody,
  type MemberChange,
  type MemberRecord,
  type OpenInvitation,
} from './records/memberRecords';
import { readPlatform, readPlatformCatalog, type Platform, type PlatformBody } from './records/platformCatalog';
import { readProxyList, type ProxyBody, type ProxyRecord } from './records/proxyRecord';
import { jsonBody, request } from './client';
import { withId } from './read';
import { writeRequest } from './unknownOutcome';
import { pathSegment as seg } from './pathSegment';

/** An answer no caller reads. */
const ignored = async (answer: Promise<unknown>): Promise<void> => void (await answer);

const get = (path: string, signal?: AbortSignal): Promise<unknown> => request(path, { signal });
const post = (path: string, body?: object, signal?: AbortSignal): Promise<unknown> =>
  request(path, body === undefined ? { method: 'POST', signal } : { method: 'POST', body: jsonBody(body), signal });
/** A change to the organisation's data: an answer that never came is an unknown outcome. */
const write = (method: string, path: string, body?: object): Promise<unknown> =>
  writeRequest(path, body === undefined ? { method } : { method, body: body instanceof FormData ? body : jsonBody(body) });

// ---- accounts ----------------------------------------------------------------

export interface AccountListQuery {
  archived?: boolean;
  limit?: number;
  cursor?: string;
  search?: string;
  platform?: string;
  environmentOs?: string;
  connectionMode?: string;
  state?: string;
  groupId?: string;
  includeDescendants?: boolean;
  ungrouped?: boolean;
}

/** "/accounts" with each given filter; no "?" without any. */
export function accountListPath(query: AccountListQuery = {}): string {
  const params = new URLSearchParams();
  if (query.archived === true) params.set('archived', 'true');
  if (query.limit !== undefined) params.set('limit', String(query.limit));
  if (query.cursor) params.set('cursor', query.cursor);
  if (query.search) params.set('search', query.search);
  if (query.platform) params.set('platform', query.platform);
  if (query.environmentOs) params.set('environmentOs', query.environmentOs);
  if (query.connectionMode) params.set('connectionMode', query.connectionMode);
  if (query.state) params.set('state', query.state);
  if (query.groupId) params.set('groupId', query.groupId);
  if (query.includeDescendants === false) params.set('includeDescendants', 'false');
  if (query.ungrouped === true) params.set('ungrouped', 'true');
  const text = params.toString();
  return text ? `/accounts?${text}` : '/accounts';
}

export const accountsApi = {
  list: async (query?: AccountListQuery): Promise<AccountPage> => readAccountPage(await get(accountListPath(query))),
  get: async (id: string): Promise<Account> => readAccount(withId(id, await get(`/accounts/${seg(id)}`))),
  create: (body: AccountCreationBody) => ignored(write('POST', '/accounts', body)),
  update: (id: string, body: AccountUpdateBody) => ignored(write('PATCH', `/accounts/${seg(id)}`, body)),
  archive: (id: string) => ignored(write('POST', `/accounts/${seg(id)}/archive`)),
  restore: (id: string) => ignored(write('POST', `/accounts/${seg(id)}/restore`)),
};

export const accountTasksApi = {
  list: async (accountId: string): Promise<{ items: AccountTask[] }> =>
    readAccountTasks(await get(`/automation/tasks?accountId=${encodeURIComponent(accountId)}`)),
};

export const auditEventsApi = {
  forTarget: async (targetType: string, targetId: string, cursor?: string): Promise<AuditPageAnswer> => {
    const query = new URLSearchParams({ limit: '20', targetType, targetId });
    if (cursor) query.set('cursor', cursor);
    return readAuditPage(await get(`/audit-events?${query.toString()}`));
  },
};

// ---- groups ----------------------------------------------------------------------

export const groupsApi = {
  tree: async (): Promise<Group[]> => readGroupTree(await get('/groups/tree')),
  create: (name: string, parentGroupId: string | null) => ignored(write('POST', '/groups', { name, parentGroupId })),
  update: (id: string, change: GroupChange) => ignored(write('PATCH', `/groups/${seg(id)}`, change)),
  remove: (id: string) => ignored(write('DELETE', `/groups/${seg(id)}`)),
};

// ---- platform catalogue -------------------------------------------------------------

export const platformCatalogApi = {
  list: async (signal?: AbortSignal): Promise<{ items: Platform[] }> => readPlatformCatalog(await get('/platform-catalog', signal)),
  add: async (body: PlatformBody): Promise<Platform> => readPlatform(await write('POST', '/platform-catalog', body)),
  edit: async (body: PlatformBody): Promise<Platform> => readPlatform(await write('PUT', '/platform-catalog', body)),
};

// ---- leases --------------------------------------------------------------------

// Heartbeat, running and release send the whole lease record back, every field the service gave.
const leasePath = (lease: LeaseRecord) => `/accounts/${seg(lease.accountId)}/leases/${seg(lease.leaseId)}`;

export const leasesApi = {
  take: async (accountId: string, body: { deviceId: string; requestId: string }, signal?: AbortSignal): Promise<LeaseRecord> =>
    readLeaseRecord(await post(`/accounts/${seg(accountId)}/leases`, body, signal), accountId),
  resume: async (accountId: string, body: { deviceId: string }): Promise<LeaseRecord> =>
    readLeaseRecord(await post(`/accounts/${seg(accountId)}/leases/resume`, body), accountId),
  running: async (lease: LeaseRecord, signal?: AbortSignal): Promise<Partial<LeaseRecord>> =>
    readLeaseAnswer(await post(`${leasePath(lease)}/running`, lease, signal)),
  heartbeat: async (lease: LeaseRecord, signal?: AbortSignal): Promise<Partial<LeaseRecord>> =>
    readLeaseAnswer(
      await request(`${leasePath(lease)}/heartbeat`, {
        method: 'POST',
        body: jsonBody(lease),
        signal: anySignal(timeoutSignal(8000), signal),
      }),
    ),
  release: (lease: LeaseRecord, reason: string, signal?: AbortSignal) =>
    ignored(request(leasePath(lease), { method: 'DELETE', body: jsonBody({ ...lease, reason }), signal })),
  recover: (accountId: string) =>
    ignored(
      write('POST', `/accounts/${seg(accountId)}/leases/recover`, {
        confirmedStopped: true,
        reason: '管理员在客户端确认旧浏览器已停止',
      }),
    ),
};

// ---- proxies ---------------------------------------------------------------------

export const proxiesApi = {
  list: async (): Promise<{ items: ProxyRecord[] }> => readProxyList(await get('/network-profiles')),
  create: (body: ProxyBody) => ignored(write('POST', '/network-profiles', body)),
  update: (id: string, body: ProxyBody) => ignored(write('PATCH', `/network-profiles/${seg(id)}`, body)),
  remove: (id: string) => ignored(write('DELETE', `/network-profiles/${seg(id)}`)),
};

// ---- sign-in and organisations -------------------------------------------------------

/** A new team, or a person joining by invitation (then with the invitation's reference). */
export type RegisterBody = { displayName: string; email: string; password: string } & (
  | { organizationName: string; registrationToken: string; verificationCode: string }
  | (({ invitationToken: string } | { invitationId: string }) & { verificationToken?: string })
);

export const authApi = {
  register: async (body: RegisterBody): Promise<TokenAnswer> => readTokenAnswer(await post('/auth/register', body)),
  registrationCode: async (email: string): Promise<RegistrationCodeAnswer> =>
    readRegistrationCode(await post('/auth/registration-codes', { email })),
  login: async (body: { email: string; password: string }): Promise<TokenAnswer> => readTokenAnswer(await post('/auth/login', body)),
  logout: () => ignored(post('/auth/logout')),
  me: async (): Promise<Identity> => readIdentity(await get('/auth/me')),
  organizations: async (): Promise<{ items: Membership[] }> => readMemberships(await get('/auth/organizations')),
  switchOrganization: async (id: string): Promise<TokenAnswer> => readTokenAnswer(await post(`/auth/organizations/${seg(id)}/switch`)),
};

// ---- members ---------------------------------------------------------------------------

export const membersApi = {
  list: async (): Promise<{ items: MemberRecord[] }> => readMembers(await get('/members')),
  update: (userId: string, change: MemberChange) => ignored(write('PATCH', `/members/${seg(userId)}`, change)),
  remove: (userId: string) => ignored(write('DELETE', `/members/${seg(userId)}`)),
  accountAccess: async (userId: string): Promise<{ items: AccessEntry[] }> =>
    readAccessEntries(await get(`/members/${seg(userId)}/account-access`)),
  setAccountAccess: (userId: string, items: AccessGrant[]) => ignored(write('PUT', `/members/${seg(userId)}/account-access`, { items })),
};

// ---- invitations -------------------------------------------------------------------------

export const invitationsApi = {
  list: async (): Promise<{ items: OpenInvitation[] }> => readOpenInvitations(await get('/member-invitations')),
  create: async (body: InvitationBody): Promise<CreatedInvitation> =>
    readCreatedInvitation(await write('POST', '/member-invitations', body)),
  revoke: (id: string) => ignored(write('DELETE', `/member-invitations/${seg(id)}`)),
  resend: (id: string) => ignored(write('POST', `/member-invitations/${seg(id)}/resend`, {})),
  link: async (id: string): Promise<{ link: string }> => readInvitationLink(await get(`/member-invitations/${seg(id)}/link`)),
  preview: async (token: string): Promise<Invitation> => readInvitation(await post('/auth/invitations/preview', { token })),
  verifyEmail: async (email: string): Promise<EmailVerification> =>
    readEmailVerification(await post('/auth/email-verifications', { email })),
  verificationStatus: async (token: string): Promise<{ verified: boolean }> =>
    readVerified(await post('/auth/email-verifications/status', { token })),
  received: async (verificationToken: string): Promise<{ items: Invitation[] }> =>
    readInvitations(await post('/auth/invitations/received', { verificationToken })),
  pending: async (): Promise<{ items: Invitation[] }> => readInvitations(await get('/auth/invitations/pending')),
  join: async (body: JoinBody): Promise<TokenAnswer> => readTokenAnswer(await post('/auth/invitations/join', body)),
  accept: async (body: AcceptBody): Promise<TokenAnswer> => readTokenAnswer(await post('/auth/invitations/accept', body)),
  code: async (code: string): Promise<TokenAnswer> => readTokenAnswer(await post('/auth/invitations/code', { code })),
};

// ---- browser extensions -----------------------------------------------------------------

export const browserExtensionsApi = {
  list: async (): Promise<ExtensionList> => readExtensionList(await get('/browser-extensions')),
  /** The same list as an account start hands it to the shell: the enabled records, as sent. */
  enabledPackages: async (signal?: AbortSignal): Promise<ExtensionPackage[]> =>
    readEnabledPackages(await get('/browser-extensions', signal)),
  upload: async (file: Blob, fileName?: string): Promise<ExtensionRecord> => {
    const form = new FormData();
    if (fileName === undefined) form.append('file', file);
    else form.append('file', file, fileName);
    return readExtension(await write('POST', '/browser-extensions', form));
  },
  setEnabled: async (id: string, enabled: boolean): Promise<ExtensionRecord> =>
    readExtension(await write('PATCH', `/browser-extensions/${seg(id)}`, { enabled })),
  remove: (id: string) => ignored(write('DELETE', `/browser-extensions/${seg(id)}`)),
};
