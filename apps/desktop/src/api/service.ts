// The service operations shared by the pages. Bodies and answers belong to the
// page that uses each one; this module fixes methods, paths and query keys.
import { timeoutSignal } from '../foundation/timers';
import { readAccount, readAccountPage, type Account, type AccountPage } from './records/accountRecord';
import { readPlatformCatalog, type Platform } from './records/platformCatalog';
import { readProxyList, type ProxyRecord } from './records/proxyRecord';
import { jsonBody, request } from './client';
import { withId } from './read';
import { pathSegment as seg } from './pathSegment';

type Fields = Record<string, unknown>;

const post = <T>(path: string, body?: unknown) =>
  request<T>(path, body === undefined ? { method: 'POST' } : { method: 'POST', body: jsonBody(body) });
const patch = <T>(path: string, body: unknown) => request<T>(path, { method: 'PATCH', body: jsonBody(body) });
const put = <T>(path: string, body: unknown) => request<T>(path, { method: 'PUT', body: jsonBody(body) });
const remove = <T>(path: string) => request<T>(path, { method: 'DELETE' });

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

// Accounts are read into complete records where they enter the program.
export const accountsApi = {
  list: async <T = AccountPage>(query?: AccountListQuery): Promise<T> =>
    readAccountPage(await request(accountListPath(query))) as unknown as T,
  get: async <T = Account>(id: string): Promise<T> => readAccount(withId(id, await request(`/accounts/${seg(id)}`))) as unknown as T,
  create: <T = unknown>(fields: Fields) => post<T>('/accounts', fields),
  update: <T = unknown>(id: string, fields: Fields) => patch<T>(`/accounts/${seg(id)}`, fields),
  archive: <T = unknown>(id: string) => post<T>(`/accounts/${seg(id)}/archive`),
  restore: <T = unknown>(id: string) => post<T>(`/accounts/${seg(id)}/restore`),
};

export const accountTasksApi = {
  list: <T = unknown>(accountId: string) => request<T>(`/automation/tasks?accountId=${encodeURIComponent(accountId)}`),
};

export const auditEventsApi = {
  forTarget: <T = unknown>(targetType: string, targetId: string, cursor?: string) => {
    const query = new URLSearchParams({ limit: '20', targetType, targetId });
    if (cursor) query.set('cursor', cursor);
    return request<T>(`/audit-events?${query.toString()}`);
  },
};

// ---- groups ----------------------------------------------------------------------

export const groupsApi = {
  tree: <T = unknown>() => request<T>('/groups/tree'),
  create: <T = unknown>(name: string, parentGroupId: string | null) => post<T>('/groups', { name, parentGroupId }),
  update: <T = unknown>(id: string, fields: Fields) => patch<T>(`/groups/${seg(id)}`, fields),
  remove: <T = unknown>(id: string) => remove<T>(`/groups/${seg(id)}`),
};

// ---- platform catalogue -------------------------------------------------------------

export const platformCatalogApi = {
  list: async <T = { items: Platform[] }>(): Promise<T> => readPlatformCatalog(await request('/platform-catalog')) as unknown as T,
  add: <T = unknown>(fields: Fields) => post<T>('/platform-catalog', fields),
  edit: <T = unknown>(fields: Fields) => put<T>('/platform-catalog', fields),
};

// ---- leases --------------------------------------------------------------------

export interface LeaseRecord extends Fields {
  leaseId: string;
}

export const leasesApi = {
  take: <T = unknown>(accountId: string, body: { deviceId: string; requestId: string }) =>
    post<T>(`/accounts/${seg(accountId)}/leases`, body),
  resume: <T = unknown>(accountId: string, body: { deviceId: string }) => post<T>(`/accounts/${seg(accountId)}/leases/resume`, body),
  running: <T = unknown>(accountId: string, lease: LeaseRecord) =>
    post<T>(`/accounts/${seg(accountId)}/leases/${seg(lease.leaseId)}/running`, lease),
  heartbeat: <T = unknown>(accountId: string, lease: LeaseRecord) =>
    request<T>(`/accounts/${seg(accountId)}/leases/${seg(lease.leaseId)}/heartbeat`, {
      method: 'POST',
      body: jsonBody(lease),
      signal: timeoutSignal(8000),
    }),
  release: <T = unknown>(accountId: string, lease: LeaseRecord, reason: string) =>
    request<T>(`/accounts/${seg(accountId)}/leases/${seg(lease.leaseId)}`, {
      method: 'DELETE',
      body: jsonBody({ ...lease, reason }),
    }),
  recover: <T = unknown>(accountId: string) =>
    post<T>(`/accounts/${seg(accountId)}/leases/recover`, {
      confirmedStopped: true,
      reason: '管理员在客户端确认旧浏览器已停止',
    }),
};

// ---- proxies ---------------------------------------------------------------------

export const proxiesApi = {
  list: async <T = { items: ProxyRecord[] }>(): Promise<T> => readProxyList(await request('/network-profiles')) as unknown as T,
  create: <T = unknown>(fields: Fields) => post<T>('/network-profiles', fields),
  update: <T = unknown>(id: string, fields: Fields) => patch<T>(`/network-profiles/${seg(id)}`, fields),
  remove: <T = unknown>(id: string) => remove<T>(`/network-profiles/${seg(id)}`),
};

// ---- sign-in and organisations -------------------------------------------------------

export const authApi = {
  register: <T = unknown>(fields: Fields) => post<T>('/auth/register', fields),
  registrationCode: <T = unknown>(email: string) => post<T>('/auth/registration-codes', { email }),
  login: <T = unknown>(fields: Fields) => post<T>('/auth/login', fields),
  logout: <T = unknown>() => post<T>('/auth/logout'),
  me: <T = unknown>() => request<T>('/auth/me'),
  organizations: <T = unknown>() => request<T>('/auth/organizations'),
  switchOrganization: <T = unknown>(id: string) => post<T>(`/auth/organizations/${seg(id)}/switch`),
};

// ---- members ---------------------------------------------------------------------------

export const membersApi = {
  list: <T = unknown>() => request<T>('/members'),
  update: <T = unknown>(userId: string, fields: Fields) => patch<T>(`/members/${seg(userId)}`, fields),
  remove: <T = unknown>(userId: string) => remove<T>(`/members/${seg(userId)}`),
  accountAccess: <T = unknown>(userId: string) => request<T>(`/members/${seg(userId)}/account-access`),
  setAccountAccess: <T = unknown>(userId: string, items: unknown[]) => put<T>(`/members/${seg(userId)}/account-access`, { items }),
};

// ---- invitations -------------------------------------------------------------------------

export const invitationsApi = {
  list: <T = unknown>() => request<T>('/member-invitations'),
  create: <T = unknown>(fields: Fields) => post<T>('/member-invitations', fields),
  revoke: <T = unknown>(id: string) => remove<T>(`/member-invitations/${seg(id)}`),
  resend: <T = unknown>(id: string) => post<T>(`/member-invitations/${seg(id)}/resend`, {}),
  link: <T = unknown>(id: string) => request<T>(`/member-invitations/${seg(id)}/link`),
  preview: <T = unknown>(token: string) => post<T>('/auth/invitations/preview', { token }),
  verifyEmail: <T = unknown>(email: string) => post<T>('/auth/email-verifications', { email }),
  verificationStatus: <T = unknown>(token: string) => post<T>('/auth/email-verifications/status', { token }),
  received: <T = unknown>(verificationToken: string) => post<T>('/auth/invitations/received', { verificationToken }),
  pending: <T = unknown>() => request<T>('/auth/invitations/pending'),
  join: <T = unknown>(fields: Fields) => post<T>('/auth/invitations/join', fields),
  accept: <T = unknown>(fields: Fields) => post<T>('/auth/invitations/accept', fields),
  code: <T = unknown>(code: string) => post<T>('/auth/invitations/code', { code }),
};

// ---- browser extensions -----------------------------------------------------------------

export const browserExtensionsApi = {
  list: <T = unknown>() => request<T>('/browser-extensions'),
  upload: <T = unknown>(file: Blob, fileName?: string) => {
    const form = new FormData();
    if (fileName === undefined) form.append('file', file);
    else form.append('file', file, fileName);
    return request<T>('/browser-extensions', { method: 'POST', body: form });
  },
  setEnabled: <T = unknown>(id: string, enabled: boolean) => patch<T>(`/browser-extensions/${seg(id)}`, { enabled }),
  remove: <T = unknown>(id: string) => remove<T>(`/browser-extensions/${seg(id)}`),
};
