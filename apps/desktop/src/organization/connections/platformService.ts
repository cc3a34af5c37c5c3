// The service's platform-connection operations.
import { jsonBody, request } from '../../api/client';
import { accountListPath } from '../../api/service';
import { readAccountPage } from '../../api/records/accountRecord';
import { pathSegment as seg } from '../../api/pathSegment';
import { withId } from '../../api/read';
import { writeRequest } from '../../api/unknownOutcome';
import {
  readAssets,
  readAuthorizationSession,
  readConnection,
  readConnectionEvents,
  readConnectionPage,
  readProviders,
} from '../../api/records/platformConnectionRecord';
import { ACCOUNT_CHOICE_LIMIT, CONNECTIONS_PAGE_SIZE, type AccountChoice, type ConnectionFields } from './platformRecords';

const connectionPath = (id: string) => `/platform-connections/${seg(id)}`;
const sessionPath = (id: string) => `/platform-authorization-sessions/${seg(id)}`;
/** A change to the organisation's data: an answer that never came is an unknown outcome. */
const send = (method: string, path: string, body?: object): Promise<unknown> =>
  writeRequest(path, body === undefined ? { method } : { method, body: jsonBody(body) });
/** An answer no caller reads. */
const ignored = async (answer: Promise<unknown>): Promise<void> => void (await answer);

export const platformService = {
  providers: async () => readProviders(await request('/platform-providers')),
  connections: async (offset: number) =>
    readConnectionPage(await request(`/platform-connections?limit=${CONNECTIONS_PAGE_SIZE}&offset=${offset}`)),
  connection: async (id: string) => readConnection(withId(id, await request(connectionPath(id)))),
  create: async (fields: ConnectionFields) => readConnection(await send('POST', '/platform-connections', fields)),
  change: async (id: string, fields: ConnectionFields, expectedRevision: number) =>
    readConnection(withId(id, await send('PATCH', connectionPath(id), { ...fields, expectedRevision }))),
  startAuthorization: async (id: string) => readAuthorizationSession(await send('POST', `${connectionPath(id)}/authorization-sessions`)),
  session: async (sessionId: string) => readAuthorizationSession(withId(sessionId, await request(sessionPath(sessionId)))),
  cancelSession: (sessionId: string) => ignored(send('POST', `${sessionPath(sessionId)}/cancel`)),
  assets: async (id: string) => readAssets(await request(`${connectionPath(id)}/assets`)),
  sync: (id: string) => ignored(send('POST', `${connectionPath(id)}/sync`)),
  disconnect: (id: string, expectedRevision: number) => ignored(send('POST', `${connectionPath(id)}/disconnect`, { expectedRevision })),
  events: async (id: string) => readConnectionEvents(await request(`${connectionPath(id)}/events`)),
  remove: (id: string, expectedRevision: number) => ignored(send('DELETE', connectionPath(id), { expectedRevision })),
  browserAccounts: async (search: string): Promise<{ items: AccountChoice[]; total: number }> =>
    readAccountPage(await request(accountListPath({ limit: ACCOUNT_CHOICE_LIMIT, search }))),
};
