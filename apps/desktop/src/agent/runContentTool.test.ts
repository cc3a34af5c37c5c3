import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { tokenStore } from '../foundation/storage';
import { startStandinService, type StandinService } from '../testing/standinService';
import { failedWith } from './executionResult';
import { AGENT_MESSAGES, contentRevisionMismatch } from './messages';
import { contentCalls, runContentTool } from './runContentTool';

const ORG = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const USER = '0c7f3c2e-2222-4a4a-8a8a-000000000002';
const TOKEN = 'content-tool-test-token';
const active = async () => undefined;
const run = (tool: string, args: Record<string, unknown>) => runContentTool(tool, args, contentCalls, active);

let service: StandinService;

function storedContent(index: number, over: Record<string, unknown> = {}) {
  return {
    id: `0c7f3c2e-5555-4a4a-8a8a-${String(index).padStart(12, '0')}`,
    organizationId: ORG,
    name: `内容 ${index}`,
    title: '标题',
    body: '正文',
    link: '',
    tags: ['旧'],
    hashtags: [],
    mediaIds: [],
    coverId: '',
    aiSources: [],
    revision: 1,
    archivedAt: null,
    creatorId: USER,
    creatorName: '甲',
    updaterName: '甲',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    ...over,
  };
}

const SOURCE = { kind: 'text', sessionId: 'ai-1', model: 'm' };
const contents = [
  ...Array.from({ length: 49 }, (_, index) => storedContent(index + 1)),
  storedContent(50, { aiSources: [SOURCE], name: '带来源' }),
  storedContent(51, { archivedAt: '2026-01-02T00:00:00.000Z', name: '已归档' }),
];
const withSources = contents[49].id;
const archived = contents[50].id;

beforeAll(async () => {
  service = await startStandinService();
  await service.seed({
    organizations: [{ id: ORG, name: '测试组织' }],
    users: [{ id: USER, email: 'owner@example.com', password: 'password-1' }],
    memberships: [{ userId: USER, organizationId: ORG, role: 'owner' }],
    tokens: [{ token: TOKEN, userId: USER, organizationId: ORG }],
  });
  await service.control('data', { contents });
});

afterAll(async () => {
  await service?.stop();
});

beforeEach(() => {
  tokenStore.save({ token: TOKEN });
});

describe('content tools', () => {
  it.each([
    [0, 24, 24],
    [24, 24, 48],
    [48, 2, null],
  ])('a page from offset %i of 50 holds %i and has the next offset %s', async (offset, count, nextOffset) => {
    const page = (await run('search_contents', { offset })) as { items: unknown[]; total: number; nextOffset: number | null };
    expect([page.total, page.items.length, page.nextOffset]).toEqual([50, count, nextOffset]);
  });

  it('updates only the given fields and keeps the AI sources', async () => {
    const updated = (await run('update_content', {
      contentId: withSources,
      expectedRevision: 1,
      fields: { title: '新标题' },
    })) as Record<string, unknown>;
    expect(updated).toMatchObject({ name: '带来源', title: '新标题', body: '正文', tags: ['旧'], aiSources: [SOURCE], revision: 2 });
  });

  it('refuses a write against another revision, naming the current one, and changes nothing', async () => {
    const id = contents[1].id;
    await expect(run('update_content', { contentId: id, expectedRevision: 2, fields: { title: 'x' } })).rejects.toThrow(
      contentRevisionMismatch(1),
    );
    await expect(run('get_content', { contentId: id })).resolves.toMatchObject({ title: '标题', revision: 1 });
  });

  it('sends nothing to archive an archived content', async () => {
    const before = (await service.received(`/api/v1/contents/${archived}/archive`)).length;
    await expect(run('archive_content', { contentId: archived, expectedRevision: 1 })).resolves.toMatchObject({ id: archived });
    expect(await service.received(`/api/v1/contents/${archived}/archive`)).toHaveLength(before);
  });

  it('turns a conflict between reading and writing into the conflict message', async () => {
    const id = contents[2].id;
    const racing = {
      ...contentCalls,
      // Another member saves between the agent's read and its write.
      async get(contentId: string) {
        const current = await contentCalls.get(contentId);
        await contentCalls.save({ ...current, title: '别人改的' }, current);
        return current;
      },
    };
    await expect(runContentTool('archive_content', { contentId: id, expectedRevision: 1 }, racing, active)).rejects.toThrow(
      AGENT_MESSAGES.contentConflict,
    );
  });

  it('creates a content with the defaults and the given fields at revision 0', async () => {
    const created = await run('create_content', { fields: { name: '新的', tags: ['甲'] } });
    expect(created).toMatchObject({ name: '新的', title: '', tags: ['甲'], mediaIds: [], revision: 1 });
  });
});

describe('the answer to a content tool whose service request left', () => {
  // The route stores the write, then its answer is cut after the head; or the
  // connection closes with no answer at all.
  const cut = { route: true, dropAfterBytes: 1 };
  const closed = { drop: true };
  const unknown = { state: 'failed', errorCode: 'unknown_result', message: AGENT_MESSAGES.unknownResult };
  const failed = (message: string) => ({ state: 'failed', errorCode: 'desktop_operation_failed', message });
  // A proxy or gateway between the program and the service answering in its place.
  const gatewayPage = (status: number) => ({ status, headers: { 'content-type': 'text/html' }, body: `<html><h1>${status}</h1></html>` });
  const id = contents[3].id;

  it.each([
    ['a create whose answer was cut after it was stored', 'POST', '/contents', cut, 'create_content', { fields: { name: '甲' } }, unknown],
    ['a create whose connection closed unanswered', 'POST', '/contents', closed, 'create_content', { fields: { name: '乙' } }, unknown],
    ['an update whose answer was cut', 'PATCH', `/contents/${id}`, cut, 'update_content', { contentId: id, expectedRevision: 1 }, unknown],
    ['a copy whose answer was cut', 'POST', `/contents/${id}/copy`, cut, 'copy_content', { contentId: id }, unknown],
    [
      'an archive whose answer was cut',
      'POST',
      `/contents/${id}/archive`,
      cut,
      'archive_content',
      { contentId: id, expectedRevision: 2 },
      unknown,
    ],
    [
      'a create the service refused',
      'POST',
      '/contents',
      { status: 422, json: { message: '标题过长' } },
      'create_content',
      { fields: { name: '丙' } },
      failed('标题过长'),
    ],
    [
      "a create answered by a gateway's 502 page",
      'POST',
      '/contents',
      gatewayPage(502),
      'create_content',
      { fields: { name: '丁' } },
      unknown,
    ],
    [
      "a create answered by a gateway's 504 page",
      'POST',
      '/contents',
      gatewayPage(504),
      'create_content',
      { fields: { name: '戊' } },
      unknown,
    ],
    [
      'a create the service itself refused with 502',
      'POST',
      '/contents',
      { status: 502, json: { message: '内容服务暂不可用' } },
      'create_content',
      { fields: { name: '己' } },
      failed('内容服务暂不可用'),
    ],
    [
      "a create answered by a gateway's 503 page",
      'POST',
      '/contents',
      gatewayPage(503),
      'create_content',
      { fields: { name: '庚' } },
      failed('请求失败（503）'),
    ],
    ['a search (a read) whose answer was cut', 'GET', '/contents', cut, 'search_contents', {}, failed('操作失败，请重试')],
  ])('%s', async (_name, method, path, answer, tool, args, expected) => {
    await service.control('answers', { method, path: `/api/v1${path}`, answers: [answer] });
    const failure: unknown = await run(tool, args).then(
      () => new Error('the tool succeeded'),
      (error: unknown) => error,
    );
    expect(failedWith(failure)).toEqual(expected);
  });
});
