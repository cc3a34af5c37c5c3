// An organisation whose one account has automation scripts and tasks, for the
// pages of an account's automation tab, and a task's run history of a given
// length. Shared by the page tests and the benchmarks.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';

import { seedOrganisation, signedInAs } from './people.mjs';

export const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };
export const TASKS = '/api/v1/automation/tasks';

const node = (id, type, config = {}, next = {}) => ({ id, type, version: 1, config, next });
export const POST_GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  inputs: [{ key: 'title', label: '标题', type: 'string', required: true }],
  nodes: [node('open', 'browser.navigate', { url: 'https://example.com/' }, { success: 'end' }), node('end', 'flow.end')],
};
const CHECK_GRAPH = {
  schemaVersion: 1,
  entry: 'click',
  nodes: [
    node('click', 'browser.click', { selector: '#go' }, { success: 'check' }),
    node('check', 'human.takeover', { reason: '请核对' }, { success: 'read' }),
    node('read', 'browser.read', { selector: 'h1' }, { success: 'end' }),
    node('end', 'flow.end'),
  ],
};

/**
 * A fresh stand-in with an owner, one account and three scripts (two of the
 * publishing graph, one with a takeover); `task(fields)` stores a task of the
 * first on the account, `call` asks the service as the owner.
 */
export async function taskOrganisation(suite) {
  await suite.standin.reset();
  const accountId = randomUUID();
  const {
    users: { owner },
  } = await seedOrganisation(suite.standin, {
    accounts: [{ id: accountId, displayName: '店铺一号', platform: 'TikTok' }],
  });
  const call = async (method, path, body) => {
    const response = await suite.standin.service(method, path, { token: owner.token, body });
    assert.ok(response.ok, `${method} ${path}: ${response.status}`);
    return response.json();
  };
  const script = (name, platform, graph) => call('POST', '/api/v1/automation/scripts', { name, platform, graph });
  const post = await script('发布笔记', 'tiktok', POST_GRAPH);
  await call('PUT', `/api/v1/automation/scripts/${post.id}`, { name: '发布笔记', graph: POST_GRAPH });
  const check = await script('人工核对', '通用', CHECK_GRAPH);
  await script('店铺上新', 'Shopify', POST_GRAPH);
  const task = (fields) =>
    call('POST', TASKS, {
      accountId,
      scriptId: post.id,
      inputs: { title: '你好' },
      executionTarget: 'local',
      versionPolicy: 'latest',
      scriptVersion: 0,
      ...fields,
    });
  return { owner, accountId, post, check, task, call };
}

/**
 * A cloud task with one run stored; `open(t, size, init)` opens its account's
 * automation tab in a page where the service answers a history of `size` runs
 * (the stored one, then copies of it, each older), running `init` in the page
 * before its scripts. Gives the page and the history's actions as
 * (action, done) pairs: opening a run's details, closing them, paging on.
 */
export async function runHistory(suite) {
  const { owner, accountId, task, call } = await taskOrganisation(suite);
  const cloud = await task({ executionTarget: 'cloud' });
  const runs = `${TASKS}/${cloud.id}/runs`;
  const real = await call('POST', runs, { requestId: randomUUID() });
  const history = (size) => [
    real,
    ...Array.from({ length: size - 1 }, (_, n) => ({
      ...real,
      id: randomUUID(),
      createdAt: new Date(Date.parse(real.createdAt) - (n + 1) * 60_000).toISOString(),
    })),
  ];
  const open = async (t, size, init) => {
    const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: `history-${size}` });
    const { page, bridge } = session;
    bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { value: [] });
    const body = JSON.stringify({ items: history(size) });
    await page.route(`**${runs}`, (route) =>
      route.request().method() === 'GET'
        ? route.fulfill({ status: 200, headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' }, body })
        : route.fallback(),
    );
    if (init) await page.addInitScript(init);
    await session.goto(`/accounts/${accountId}?tab=automation`);
    await page.getByText(`执行历史 ${size} 条`).waitFor();
    const details = page.getByRole('dialog', { name: '执行详情' });
    const pageButton = (name) => page.getByRole('button', { name });
    const actions = {
      open: [() => page.getByRole('button', { name: '查看详情' }).first().click(), () => details.waitFor()],
      close: [() => page.keyboard.press('Escape'), () => details.waitFor({ state: 'hidden' })],
      page: [() => pageButton('下一页').click(), () => page.getByText('第 2 页').waitFor()],
    };
    const back = async () => {
      await pageButton('上一页').click();
      await page.getByText('第 1 页').waitFor();
    };
    return { session, page, actions, back };
  };
  return { open };
}
