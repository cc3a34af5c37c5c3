// The platform-connection calls against the stand-in service: what the service
// refuses and how connections and authorization sessions move on.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { tokenStore } from '../../foundation/storage';
import { startStandinService, type StandinService } from '../../testing/standinService';
import { platformService } from './platformService';
import type { PlatformConnection } from './platformRecords';

const ORG = '7f0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '7f0c1a2b-2222-4c4c-9d9d-000000000002';
const MEMBER = '7f0c1a2b-3333-4c4c-9d9d-000000000003';

let service: StandinService;

const statusOf = (promise: Promise<unknown>) =>
  promise.then(
    () => 200,
    (error: { status: number }) => error.status,
  );
const fields = (change: Record<string, unknown> = {}) => ({
  providerKey: 'tiktok',
  name: 'TikTok',
  remark: '',
  browserAccountId: null,
  ...change,
});
const platform = (path: string, body: unknown = {}) =>
  fetch(`${service.origin}/__platform/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
const approve = (state: string, scopes = ['user.info.basic']) =>
  platform(`authorizations/${state}`, { decision: 'approve', scopes, subject: { id: 'tt-9', name: '品牌号' } });

async function connected(): Promise<PlatformConnection> {
  const created = await platformService.create(fields());
  const session = await platformService.startAuthorization(created.id);
  await approve(session.id);
  return platformService.connection(created.id);
}

beforeAll(async () => {
  service = await startStandinService();
  await service.seed({
    organizations: [{ id: ORG, name: '组织' }],
    users: [
      { id: OWNER, email: 'owner@example.com', password: 'password-1' },
      { id: MEMBER, email: 'member@example.com', password: 'password-1' },
    ],
    memberships: [
      { userId: OWNER, organizationId: ORG, role: 'owner' },
      { userId: MEMBER, organizationId: ORG, role: 'member' },
    ],
    tokens: [
      { token: 'owner', userId: OWNER, organizationId: ORG },
      { token: 'member', userId: MEMBER, organizationId: ORG },
    ],
  });
});

afterAll(async () => {
  await service?.stop();
});

beforeEach(async () => {
  tokenStore.save({ token: 'owner' });
  await service.control('data', {
    platformConnections: [],
    platformSessions: [],
    platformEvents: {},
    platformAssets: {},
    platformExchangeMs: 0,
    clockOffsetMs: 0,
  });
});

describe('connections at the service', () => {
  it.each([
    ['an empty name', fields({ name: '  ' }), 422],
    ['a name of 101 characters', fields({ name: '名'.repeat(101) }), 422],
    ['a remark of 1001 characters', fields({ remark: 'x'.repeat(1001) }), 422],
    ['an unknown browser account', fields({ browserAccountId: 'missing' }), 422],
    ['a name of 100 characters and a remark of 1000', fields({ name: '名'.repeat(100), remark: 'x'.repeat(1000) }), 200],
  ])('creating with %s answers %i', async (_, body, status) => {
    expect(await statusOf(platformService.create(body))).toBe(status);
  });

  it('a member may read but not change', async () => {
    const created = await platformService.create(fields());
    tokenStore.save({ token: 'member' });
    expect((await platformService.connections(0)).total).toBe(1);
    expect(await statusOf(platformService.create(fields()))).toBe(403);
    expect(await statusOf(platformService.startAuthorization(created.id))).toBe(403);
  });

  it('every change needs the revision read last and raises it', async () => {
    const created = await platformService.create(fields());
    const changed = await platformService.change(created.id, fields({ name: '品牌' }), created.revision);
    expect(changed.revision).toBe(created.revision + 1);
    expect(await statusOf(platformService.change(created.id, fields(), created.revision))).toBe(409);
    expect(await statusOf(platformService.remove(created.id, created.revision))).toBe(409);
  });

  it('an approved authorization connects with the subject, the scopes and an asset; events newest first', async () => {
    const connection = await connected();
    expect(connection).toMatchObject({
      status: 'connected',
      subjectName: '品牌号',
      externalSubjectId: 'tt-9',
      scopes: ['user.info.basic'],
    });
    expect((await platformService.assets(connection.id)).items).toHaveLength(1);
    expect((await platformService.events(connection.id)).items.map((event) => event.action)).toEqual([
      'authorization.completed',
      'authorization.started',
      'connection.created',
    ]);
  });

  it('synchronising needs a connected connection', async () => {
    const draft = await platformService.create(fields());
    expect(await statusOf(platformService.sync(draft.id))).toBe(409);
    const connection = await connected();
    await platformService.sync(connection.id);
    expect((await platformService.connection(connection.id)).lastSyncedAt).not.toBeNull();
  });

  it('a disconnect keeps assets and history and blocks authorization until the platform confirms the revocation', async () => {
    const connection = await connected();
    await platformService.disconnect(connection.id, connection.revision);
    const after = await platformService.connection(connection.id);
    expect(after).toMatchObject({ status: 'disconnected', revocationPending: true });
    expect((await platformService.assets(connection.id)).items).toHaveLength(1);
    expect(await statusOf(platformService.remove(connection.id, after.revision))).toBe(409);
    expect(await statusOf(platformService.startAuthorization(connection.id))).toBe(409);
    await platform(`revocations/${connection.id}`);
    expect(await statusOf(platformService.startAuthorization(connection.id))).toBe(200);
  });

  it('only a draft without a subject is deleted', async () => {
    const draft = await platformService.create(fields());
    await platformService.remove(draft.id, draft.revision);
    expect(await statusOf(platformService.connection(draft.id))).toBe(404);
  });

  it('the events answer holds the most recent 100', async () => {
    const draft = await platformService.create(fields());
    const events = Array.from({ length: 120 }, (_, i) => ({
      id: `e${i}`,
      action: 'assets.synced',
      createdAt: new Date(i * 1000).toISOString(),
    }));
    await service.control('data', { platformEvents: { [draft.id]: events } });
    const answered = (await platformService.events(draft.id)).items;
    expect(answered).toHaveLength(100);
    expect(answered[0].id).toBe('e119');
  });

  it('an unconfigured provider cannot be authorized', async () => {
    const draft = await platformService.create(fields({ providerKey: 'instagram', name: 'Instagram' }));
    expect(await statusOf(platformService.startAuthorization(draft.id))).toBe(409);
  });
});

describe('authorization sessions at the service', () => {
  it("the address is TikTok's page carrying the session as state", async () => {
    const draft = await platformService.create(fields());
    const session = await platformService.startAuthorization(draft.id);
    const address = new URL(session.authorizationUrl);
    expect(`${address.origin}${address.pathname}`).toBe('https://www.tiktok.com/v2/auth/authorize/');
    expect(address.searchParams.get('state')).toBe(session.id);
    expect(address.searchParams.get('scope')?.split(',')).toHaveLength(6);
  });

  it.each([
    ['cancelled while pending', async (id: string) => platformService.cancelSession(id), 'cancelled'],
    [
      'denied at the platform',
      async (id: string) => void (await platform(`authorizations/${id}`, { decision: 'deny', error: '用户拒绝' })),
      'failed',
    ],
    ['expired by time', async () => void (await service.control('data', { clockOffsetMs: 11 * 60 * 1000 })), 'expired'],
  ])('%s', async (_, act, status) => {
    const draft = await platformService.create(fields());
    const session = await platformService.startAuthorization(draft.id);
    await act(session.id);
    expect((await platformService.session(session.id)).status).toBe(status);
  });

  it('cannot be cancelled while the platform exchange is processing', async () => {
    await service.control('data', { platformExchangeMs: 60_000 });
    const draft = await platformService.create(fields());
    const session = await platformService.startAuthorization(draft.id);
    await approve(session.id);
    expect((await platformService.session(session.id)).status).toBe('processing');
    expect(await statusOf(platformService.cancelSession(session.id))).toBe(409);
    await service.control('data', { platformExchangeMs: 0 });
    expect((await platformService.session(session.id)).status).toBe('succeeded');
  });
});
