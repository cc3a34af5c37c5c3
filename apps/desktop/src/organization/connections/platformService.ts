// The service's platform-connection operations.
import { jsonBody, request } from '../../api/client';
import { accountListPath } from '../../api/service';
import { readAccountPage } from '../../api/records/accountRecord';
import { pathSegment as seg } from '../../api/pathSegment';
import {
  ACCOUNT_CHOICE_LIMIT,
  CONNECTIONS_PAGE_SIZE,
  type AccountChoice,
  type AuthorizationSession,
  type ConnectionEvent,
  type ConnectionFields,
  type ConnectionPage,
  type PlatformAsset,
  type PlatformConnection,
  type PlatformProvider,
} from './platformRecords';

const connectionPath = (id: string) => `/platform-connections/${seg(id)}`;
const sessionPath = (id: string) => `/platform-authorization-sessions/${seg(id)}`;
const send = <T>(method: string, path: string, body?: unknown) =>
  request<T>(path, body === undefined ? { method } : { method, body: jsonBody(body) });

export const platformService = {
  providers: () => request<{ items: PlatformProvider[] }>('/platform-providers'),
  connections: (offset: number) => request<ConnectionPage>(`/platform-connections?limit=${CONNECTIONS_PAGE_SIZE}&offset=${offset}`),
  connection: (id: string) => request<PlatformConnection>(connectionPath(id)),
  create: (fields: ConnectionFields) => send<PlatformConnection>('POST', '/platform-connections', fields),
  change: (id: string, fields: ConnectionFields, expectedRevision: number) =>
    send<PlatformConnection>('PATCH', connectionPath(id), { ...fields, expectedRevision }),
  startAuthorization: (id: string) => send<AuthorizationSession>('POST', `${connectionPath(id)}/authorization-sessions`),
  session: (sessionId: string) => request<AuthorizationSession>(sessionPath(sessionId)),
  cancelSession: (sessionId: string) => send<void>('POST', `${sessionPath(sessionId)}/cancel`),
  assets: (id: string) => request<{ items: PlatformAsset[] }>(`${connectionPath(id)}/assets`),
  sync: (id: string) => send<void>('POST', `${connectionPath(id)}/sync`),
  disconnect: (id: string, expectedRevision: number) => send<void>('POST', `${connectionPath(id)}/disconnect`, { expectedRevision }),
  events: (id: string) => request<{ items: ConnectionEvent[] }>(`${connectionPath(id)}/events`),
  remove: (id: string, expectedRevision: number) => send<void>('DELETE', connectionPath(id), { expectedRevision }),
  browserAccounts: async (search: string): Promise<{ items: AccountChoice[]; total: number }> =>
    readAccountPage(await request(accountListPath({ limit: ACCOUNT_CHOICE_LIMIT, search }))),
};
