// Publishing against the stand-in service: a submission whose answer is lost
// was really made there, and resending the stored request never makes another.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { publicationRequestKey, tokenStore } from '../foundation/storage';
import { refusal, seedTeam, startStandinService, type StandinService } from '../testing/standinService';
import { readAllConnections } from './connections';
import { sessionRequestStore, submitOnce } from './exactlyOnce';
import { publicationService, type PublicationRequest } from './publicationService';

const ORG = '6e0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '6e0c1a2b-2222-4c4c-9d9d-000000000002';
const MEMBER = '6e0c1a2b-3333-4c4c-9d9d-000000000003';
const CONTENT = '6e0c1a2b-4444-4c4c-9d9d-000000000004';

let service: StandinService;

beforeAll(async () => {
  service = await startStandinService();
  await seedTeam(service, ORG, { owner: OWNER, member: MEMBER });
});

afterAll(async () => {
  await service?.stop();
});

beforeEach(async () => {
  sessionStorage.clear();
  tokenStore.save({ token: 'owner' });
  await service.control('data', {
    contents: [
      {
        id: CONTENT,
        organizationId: ORG,
        name: '',
        title: '',
        body: '',
        link: '',
        tags: [],
        hashtags: [],
        mediaIds: [],
        coverId: '',
        revision: 3,
        archivedAt: null,
      },
    ],
    platformConnections: [
      ...Array.from({ length: 29 }, (_, i) => ({ id: `c${i}`, providerKey: 'tiktok', status: 'expired', name: `n${i}` })),
      { id: 'live', providerKey: 'tiktok', status: 'connected', subjectName: '品牌号' },
    ],
    platformAssets: { live: [{ id: 'a1', accessState: 'active' }], c0: [{ id: 'a0', accessState: 'active' }] },
    publications: [],
    publicationDropNext: false,
  });
});

const request = (change: Partial<PublicationRequest> = {}): PublicationRequest => ({
  connectionId: 'live',
  assetId: 'a1',
  expectedRevision: 3,
  idempotencyKey: crypto.randomUUID(),
  confirmed: true,
  options: { mediaType: 'photo' },
  ...change,
});

describe('publishing through the service', () => {
  it('an answer lost after the service created the publication is confirmed by resending the same request', async () => {
    const key = publicationRequestKey(CONTENT, 3, 'live', 'a1');
    await service.control('data', { publicationDropNext: true });
    const send = (body: PublicationRequest) => publicationService.submit(CONTENT, body);
    const first = await submitOnce(sessionRequestStore(), key, () => request(), send);
    expect(first.kind).toBe('unconfirmed');
    expect((await publicationService.list(CONTENT, 0)).total).toBe(1);

    const second = await submitOnce(sessionRequestStore(), key, () => request(), send);
    expect(second.kind).toBe('submitted');
    expect(sessionStorage.getItem(key)).toBeNull();
    expect((await publicationService.list(CONTENT, 0)).total).toBe(1);
    const sent = (await service.received(`/api/v1/contents/${CONTENT}/publications`))
      .filter((each) => each.method === 'POST')
      .map((each) => each.body);
    expect(sent).toHaveLength(2);
    expect(sent[0]).toBe(sent[1]);
  });

  it.each<[string, Partial<PublicationRequest>, number]>([
    ['a stale revision', { expectedRevision: 2 }, 409],
    ['a connection that is not connected', { connectionId: 'c0', assetId: 'a0' }, 422],
    ['an unknown asset', { assetId: 'nope' }, 404],
    ['no confirmation', { confirmed: false as true }, 400],
  ])('refuses %s', async (_, change, status) => {
    expect(await refusal(publicationService.submit(CONTENT, request(change)))).toBe(status);
  });

  it('refuses members without the manage right', async () => {
    tokenStore.save({ token: 'member' });
    expect(await refusal(publicationService.submit(CONTENT, request()))).toBe(403);
  });

  it('reads 30 connections as offset 0 then 24', async () => {
    const all = await readAllConnections(publicationService.connections);
    expect(all).toHaveLength(30);
    const queries = (await service.received('/api/v1/platform-connections')).map((each) => (each as { query?: string }).query);
    expect(queries).toEqual(['limit=24&offset=0', 'limit=24&offset=24']);
  });

  it('cancels only while queued and retries only a safe failure', async () => {
    const made = await publicationService.submit(CONTENT, request());
    expect((await publicationService.act(CONTENT, made.id, 'cancel')).status).toBe('cancelled');
    expect(await refusal(publicationService.act(CONTENT, made.id, 'cancel'))).toBe(409);
    expect(await refusal(publicationService.act(CONTENT, made.id, 'retry'))).toBe(409);
    expect(await refusal(publicationService.act(CONTENT, made.id, 'refresh'))).toBe(409);
  });
});
