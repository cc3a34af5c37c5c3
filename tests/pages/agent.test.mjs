// The desktop's side of the agent gateway: the identity heartbeat and one
// request answered through the fake bridge, and the settings page
// "连接 AI 工具" with its status, connect, revoke and document actions.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['member', 'auditor'] }));
  await suite.standin.seed({
    accounts: [
      { id: 'acc-operated', organizationId: organization.id, displayName: '可操作账号', platform: 'TikTok' },
      { id: 'acc-viewed', organizationId: organization.id, displayName: '只读账号', accessRoles: { [users.member.id]: 'viewer' } },
    ],
  });
});

const identities = (bridge) => bridge.calls('mcp_heartbeat').map((call) => call.args.identity ?? null);

test('the heartbeat names a member at once and every 5 s, a request is answered after the gateway came back, and a rejected token withdraws the identity', async (t) => {
  const member = users.member;
  const request = {
    requestId: '6f1c1a52-0d7e-4b8e-9d55-000000000001',
    tool: 'list_accounts',
    arguments: {},
    identity: { userId: member.id, organizationId: organization.id },
    deadlineAt: Date.now() + 3_600_000,
  };
  const session = await suite.open(t, {
    storage: signedInAs(member),
    route: '/accounts',
    clock: true,
    answers: {
      mcp_heartbeat: { value: null },
      mcp_next_request: [{ hold: true }, { value: request }, { hold: true }],
      mcp_request_active: { value: true },
      mcp_complete: { value: null },
      get_local_runtime_state: { value: [] },
    },
  });
  const { bridge, clock } = session;
  const me = { userId: member.id, organizationId: organization.id };
  await bridge.waitForCalls('mcp_heartbeat', 1);
  const poll = await bridge.held('mcp_next_request');
  await session.pauseClock(500);
  const beats = bridge.calls('mcp_heartbeat').length;

  // A failed poll is tried again 2 s later, without anything on screen.
  poll.release({ reject: '本地 AI 网关未启动' });
  await clock.runFor(1_999);
  assert.equal(bridge.calls('mcp_next_request').length, 1);
  assert.equal(await session.page.getByRole('alert').count(), 0);
  await clock.runFor(1);
  const [complete] = await bridge.waitForCalls('mcp_complete', 1);
  assert.deepEqual(complete.args, {
    requestId: request.requestId,
    result: {
      state: 'finished',
      output: { items: [{ accountId: 'acc-operated', name: '可操作账号', platform: 'TikTok', state: 'available' }], nextCursor: null },
    },
  });
  assert.ok(bridge.calls('mcp_request_active').every((call) => call.args.requestId === request.requestId));

  // Every 5 s, always this member.
  await clock.runFor(5_000 - 2_000);
  await bridge.waitForCalls('mcp_heartbeat', beats + 1);
  assert.deepEqual(new Set(identities(bridge).map((identity) => JSON.stringify(identity))), new Set([JSON.stringify(me)]));
  await session.shot('agent-request-answered');

  const before = bridge.calls('mcp_heartbeat').length;
  await session.page.evaluate(() => window.dispatchEvent(new Event('ostrelin:unauthorized')));
  await bridge.waitForCalls('mcp_heartbeat', before + 1);
  assert.equal(identities(bridge)[before], null);
});

test('an auditor is never named to the gateway', async (t) => {
  const session = await suite.open(t, {
    storage: signedInAs(users.auditor),
    route: '/accounts',
    clock: true,
    answers: { mcp_heartbeat: { value: null }, mcp_next_request: { hold: true }, get_local_runtime_state: { value: [] } },
  });
  await session.bridge.waitForCalls('mcp_heartbeat', 1);
  await session.clock.runFor(5_000);
  await session.bridge.waitForCalls('mcp_heartbeat', 2);
  assert.ok(identities(session.bridge).every((identity) => identity === null));
});

const SECRET = 'tok-AGENT-SECRET-0123456789';
const NOT_READY = {
  ready: false,
  clients: [
    { name: 'codex', active: false },
    { name: 'other', active: true },
  ],
};
const READY = { ...NOT_READY, ready: true };

test('连接 AI 工具: status, connection data shown only after a click and kept nowhere, a cancelled save, failures and revoking', async (t) => {
  const session = await suite.open(t, {
    storage: signedInAs(users.member),
    navigate: false,
    clock: true,
    answers: {
      mcp_heartbeat: { value: null },
      mcp_next_request: { hold: true },
      get_local_runtime_state: { value: [] },
      mcp_status: [{ hold: true }, { value: NOT_READY }],
      mcp_download_http_api_doc: { value: null },
    },
  });
  const { page, bridge, clock } = session;
  const consoleTexts = [];
  page.on('console', (message) => consoleTexts.push(message.text()));
  await session.goto('/integrations');
  await page.getByRole('heading', { name: '连接 AI 工具与 API', level: 1 }).waitFor();
  const row = (name) => page.getByRole('listitem').filter({ has: page.getByRole('heading', { name, exact: true }) });
  const connectButtons = page.getByRole('button', { name: /^(连接 |查看连接配置|更新连接)/ });

  // Before the first status nothing can be connected and nothing shows as configured.
  assert.equal(await connectButtons.count(), 4);
  for (const button of await connectButtons.all()) assert.equal(await button.isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: '撤销连接' }).count(), 0);
  // With nothing to tell, the cards follow the page's notice with no empty band between.
  const notice = await page.locator('.integrations-notice').boundingBox();
  const list = await page.getByRole('list', { name: 'AI 工具' }).boundingBox();
  assert.ok(list.y - (notice.y + notice.height) <= 20, `the cards start ${list.y - (notice.y + notice.height)} px under the notice`);
  await session.shot('integrations-before-status');

  (await bridge.held('mcp_status')).release({ value: NOT_READY });
  await page.getByText('当前登录状态不可操作账号，请确认已登录且具有账号操作权限。').waitFor();
  await row('Codex').getByText('已配置 · 当前登录身份不匹配').waitFor();
  assert.equal(await row('Codex').getByRole('button', { name: '更新连接' }).isDisabled(), true);
  await row('其他 MCP 客户端').getByText('已配置 · 可重复连接').waitFor();
  await row('Claude Code').getByText('自动配置已安装的 Claude Code').waitFor();
  for (const button of await connectButtons.all()) assert.equal(await button.isDisabled(), true);
  assert.equal(await row('Codex').getByRole('button', { name: '撤销连接' }).isEnabled(), true);
  await session.shot('integrations-not-ready');

  // A cancelled save dialog shows neither a notice nor an error.
  await page.getByRole('button', { name: '下载 API 文档' }).click();
  await bridge.waitForCalls('mcp_download_http_api_doc', 1);
  await page.getByRole('button', { name: '下载 API 文档' }).and(page.locator(':enabled')).waitFor();
  assert.equal(await page.getByRole('status').count(), 0);
  assert.equal(await page.getByRole('alert').count(), 0);

  bridge.answer('mcp_status', { value: READY });
  await clock.runFor(5_000);
  const showOther = row('其他 MCP 客户端').getByRole('button', { name: '查看连接配置' });
  await showOther.and(page.locator(':enabled')).waitFor();
  assert.equal(await page.getByText(SECRET).count(), 0);
  const connection = {
    mcpServers: { ostrelin: { type: 'http', url: 'http://127.0.0.1:47900/mcp', headers: { Authorization: `Bearer ${SECRET}` } } },
  };
  bridge.answer('mcp_connect', { value: connection });
  await showOther.click();
  await page.locator('pre').filter({ hasText: SECRET }).waitFor();
  assert.equal(await page.locator('pre').innerText(), JSON.stringify(connection, null, 2));
  await page.getByText('此配置包含访问凭据，请勿公开分享。').waitFor();
  await session.shot('integrations-other-connection-shown');
  const stored = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }, location.href]));
  assert.ok(!stored.includes(SECRET), 'the token is in no storage and not in the address');
  assert.ok(!consoleTexts.some((text) => text.includes(SECRET)), 'the token is not on the console');

  // Gone after leaving the page and coming back.
  await session.goto('/accounts');
  await session.goto('/integrations');
  await row('其他 MCP 客户端').getByText('已配置 · 可重复连接').waitFor();
  assert.equal(await page.locator('pre').count(), 0);

  // A command error shows its message in the card acted on: no band above the cards, and that card and those above it stay where they were.
  const cards = () =>
    page
      .getByRole('list', { name: 'AI 工具' })
      .getByRole('listitem')
      .evaluateAll((items) => items.map((item) => item.getBoundingClientRect().top));
  const cardTops = await cards();
  bridge.answer('mcp_connect', { reject: { code: 'config_write_failed', message: '无法写入 Codex 配置文件' } });
  await row('Codex').getByRole('button', { name: '更新连接' }).click();
  await row('Codex').getByRole('alert').filter({ hasText: '无法写入 Codex 配置文件' }).waitFor();
  assert.deepEqual((await cards()).slice(0, 2), cardTops.slice(0, 2));
  await session.shot('integrations-connect-failed');

  bridge.answer('mcp_revoke', { value: null });
  bridge.answer('mcp_status', { value: { ready: true, clients: [{ name: 'codex', active: false }] } });
  await row('其他 MCP 客户端').getByRole('button', { name: '撤销连接' }).click();
  await row('其他 MCP 客户端').getByRole('status').filter({ hasText: '连接已撤销，请在对应客户端手动删除 Ostrelin 配置。' }).waitFor();
  assert.deepEqual(
    bridge.calls('mcp_revoke').map((call) => call.args),
    [{ client: 'other' }],
  );
  await row('其他 MCP 客户端').getByText('支持 Streamable HTTP 的工具可复制连接配置').waitFor();
  assert.equal(await page.getByRole('alert').count(), 0);
  await session.shot('integrations-other-revoked');
});

test('连接 AI 工具 asks the gateway about the stored connections only after it has heard who signed in', async (t) => {
  // Signing in again (after another member) opens this page at once: the
  // gateway still knows the earlier identity until the new heartbeat is taken.
  const session = await suite.open(t, {
    storage: signedInAs(users.member),
    route: '/integrations',
    answers: {
      mcp_heartbeat: { hold: true },
      mcp_next_request: { hold: true },
      get_local_runtime_state: { value: [] },
      mcp_status: { value: { ready: true, clients: [{ name: 'codex', active: true }] } },
    },
  });
  const { page, bridge } = session;
  const beat = await bridge.held('mcp_heartbeat');
  await page.getByRole('heading', { name: '连接 AI 工具与 API', level: 1 }).waitFor();
  assert.equal(bridge.calls('mcp_status').length, 0, 'no status is asked before the gateway has the identity');
  beat.release({ value: null });
  await bridge.waitForCalls('mcp_status', 1);
  const names = bridge.invocations.map((call) => call.name);
  assert.ok(names.indexOf('mcp_heartbeat') < names.indexOf('mcp_status'));
  await page.getByText('已配置 · 可重复连接').waitFor();
  assert.equal(await page.getByText('已配置 · 当前登录身份不匹配').count(), 0);
  await session.shot('integrations-after-identity');
});
