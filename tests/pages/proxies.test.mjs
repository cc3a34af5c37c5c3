// The proxies page in the desktop window (fake bridge) and a plain browser,
// signed in to the test's stand-in: the list and its search, the local test
// with its marks, the editor, deleting, the roles, and the proxy password
// kept out of everything but the editor's password input.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PASSWORD = 'pw-Zq8-proxy-secret';
const SHELL_FAILURE = {
  code: 'PROXY_UNAVAILABLE',
  message: `proxy is unavailable: 127.0.0.1:3128 refused user proxy-user password ${PASSWORD}`,
};

const ROLES = ['owner', 'admin', 'member', 'auditor'];
let organization;
let users;
let proxies;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ROLES }));
  ({ proxies } = await suite.standin.seed({
    proxies: [
      {
        organizationId: organization.id,
        type: 'http',
        host: '127.0.0.1',
        port: 3128,
        authType: 'username_password',
        username: 'proxy-user',
        password: PASSWORD,
        expectedExit: { country: 'JP' },
        updatedAt: '2026-03-05T04:07:00Z',
      },
      { organizationId: organization.id, type: 'socks5', host: 'socks.example', port: 1080 },
    ],
  }));
  await suite.standin.seed({
    accounts: ['甲', '乙'].map((name) => ({ organizationId: organization.id, displayName: name, networkProfileId: proxies[1].id })),
  });
});

async function openProxies(t, { role = 'owner', desktop = true, answers = {}, label } = {}) {
  const session = await suite.open(t, { navigate: false, desktop, answers, label, storage: signedInAs(users[role]) });
  const consoleMessages = [];
  session.page.on('console', (message) => consoleMessages.push(message.text()));
  session.page.on('pageerror', (error) => consoleMessages.push(String(error)));
  await session.goto('/proxies');
  await session.page.getByRole('heading', { name: '代理管理' }).waitFor();
  await session.page.locator('tbody tr').first().or(session.page.locator('.proxies-empty')).waitFor();
  return { ...session, session, consoleMessages };
}

const row = (page, text) => page.locator('tbody tr', { hasText: text });
const cells = (locator) => locator.locator('td').allInnerTexts();
const summary = (page) =>
  page
    .locator('.page-summary > div')
    .allInnerTexts()
    .then((texts) => texts.map((text) => text.replace(/\s+/g, '')));

/** Every place outside the password input where `secret` shows: text, attributes, input values. */
function secretPlaces(page, secret) {
  return page.evaluate((wanted) => {
    const found = [];
    const walker = document.createTreeWalker(document, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node = walker.currentNode; node; node = walker.nextNode()) {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.textContent.includes(wanted)) found.push(`text in <${node.parentElement?.tagName}>`);
        continue;
      }
      const passwordInput = node instanceof HTMLInputElement && node.type === 'password';
      for (const attribute of node.attributes ?? []) {
        if (attribute.value.includes(wanted) && !(passwordInput && attribute.name === 'value')) {
          found.push(`${attribute.name} of <${node.tagName}>`);
        }
      }
      if ((node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement) && !passwordInput && node.value.includes(wanted)) {
        found.push(`value of <${node.tagName}>`);
      }
    }
    return found;
  }, secret);
}

test('a manager sees the list with its summary, searches it, and cannot delete a bound proxy', async (t) => {
  const { page, session } = await openProxies(t);
  await settlesTo(() => summary(page), ['代理总数2', '本机可用0', '已绑定账号2'], 'the summary');
  const [address, type, auth, exit, health, bound, updated] = await cells(row(page, '127.0.0.1:3128'));
  assert.deepEqual(
    [address.split('\n'), type, auth, exit, health, bound],
    [['127.0.0.1:3128', `ID · ${proxies[0].id.slice(-6)}`], 'HTTP', 'proxy-user', 'JP', '未检测', '0 个'],
  );
  assert.match(updated, /^3月5日/);
  assert.deepEqual((await cells(row(page, 'socks.example:1080'))).slice(1, 6), ['SOCKS5', '无', '未设置', '未检测', '2 个']);
  await session.shot('proxies-manager-list');

  const search = page.getByRole('searchbox', { name: '搜索代理地址、端口或协议' });
  for (const [query, shown] of [
    [' SOCKS5 ', ['socks.example:1080']],
    ['127.0.0.1:31', ['127.0.0.1:3128']],
    ['Http', ['127.0.0.1:3128']],
    ['proxy-user', []],
  ]) {
    await search.fill(query);
    await settlesTo(() => page.locator('.proxies-address').allInnerTexts(), shown, `search ${JSON.stringify(query)}`);
  }
  await page.getByText('没有匹配的代理').waitFor();
  await page.getByText('尝试调整搜索地址、端口或协议。').waitFor();
  await session.shot('proxies-search-without-match');
  await search.fill('');

  await row(page, 'socks.example:1080').getByRole('button', { name: '更多操作' }).click();
  await settlesTo(() => page.getByRole('menuitem', { name: '删除代理' }).isDisabled(), true);
  assert.equal(await page.getByRole('menuitem', { name: '编辑代理' }).isDisabled(), false);
  await session.shot('proxies-bound-proxy-menu');
});

test('"检测" marks the tested row only; a failure shows the fixed text; an edit of the port resets the mark; the password shows nowhere', async (t) => {
  const { page, bridge, session, consoleMessages } = await openProxies(t, { answers: { test_local_proxy: { hold: true } } });
  const tested = row(page, '127.0.0.1:3128');
  assert.deepEqual(await secretPlaces(page, PASSWORD), []);
  // The columns stay put as a row's mark and button change.
  const columnStarts = () =>
    page.locator('table thead th').evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().left)));
  const unchecked = await columnStarts();

  await tested.getByRole('button', { name: '检测' }).click();
  const first = await bridge.held('test_local_proxy');
  await tested.getByRole('button', { name: '检测中' }).waitFor();
  assert.deepEqual(await columnStarts(), unchecked);
  assert.equal(await row(page, 'socks.example:1080').getByRole('button', { name: '检测' }).isEnabled(), true);
  await session.shot('proxies-test-running');
  assert.deepEqual(first.args, {
    connection: {
      mode: 'proxy',
      profile_id: proxies[0].id,
      revision: 1,
      proxy_type: 'http',
      host: '127.0.0.1',
      port: 3128,
      username: 'proxy-user',
      password: PASSWORD,
    },
  });
  first.release({ value: null });
  await tested.getByText('可用', { exact: true }).waitFor();
  await settlesTo(() => summary(page), ['代理总数2', '本机可用1', '已绑定账号2'], 'the summary');
  assert.deepEqual(await columnStarts(), unchecked);

  bridge.answer('test_local_proxy', { reject: SHELL_FAILURE });
  const rowPlace = await tested.boundingBox();
  await tested.getByRole('button', { name: '检测' }).click();
  await tested.getByText('不可用', { exact: true }).waitFor();
  // The failure names its proxy, then gives the fixed text.
  const failure = page.getByRole('alert');
  await settlesTo(
    () => failure.locator('> *').allInnerTexts(),
    ['127.0.0.1:3128', '本机无法通过代理建立连接，请检查代理服务、地址、端口和认证信息'],
    'the failure over the table',
  );
  // The failure floats over the table: the rows stay where the pointer aims.
  assert.deepEqual(await tested.boundingBox(), rowPlace);
  await settlesTo(() => summary(page), ['代理总数2', '本机可用0', '已绑定账号2'], 'the summary');
  await session.shot('proxies-test-failed');
  assert.deepEqual(await secretPlaces(page, PASSWORD), []);
  assert.deepEqual(await secretPlaces(page, 'refused user'), []);

  await tested.getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: '编辑代理' }).click();
  const dialog = page.getByRole('dialog', { name: '编辑代理' });
  await dialog.waitFor();
  // Turning to the editor ends what the failure was about.
  await settlesTo(() => failure.count(), 0, 'the failure gone');
  await settlesTo(() => dialog.getByLabel('密码', { exact: true }).inputValue(), PASSWORD, 'the stored password in the editor');
  assert.deepEqual(await secretPlaces(page, PASSWORD), []);
  await session.shot('proxies-editor-open');
  await dialog.getByLabel('端口', { exact: true }).fill('3129');
  await dialog.getByRole('button', { name: '保存修改' }).click();
  await dialog.waitFor({ state: 'detached' });
  await row(page, '127.0.0.1:3129').getByText('未检测', { exact: true }).waitFor();
  const [patch] = await suite.standin.received(`/api/v1/network-profiles/${proxies[0].id}`);
  assert.deepEqual(JSON.parse(patch.body), {
    type: 'http',
    host: '127.0.0.1',
    port: 3129,
    expectedExit: { country: 'JP' },
    authType: 'username_password',
    username: 'proxy-user',
    password: PASSWORD,
  });
  await session.shot('proxies-after-port-edit');
  assert.deepEqual(await secretPlaces(page, PASSWORD), []);
  assert.deepEqual(
    consoleMessages.filter((text) => text.includes(PASSWORD)),
    [],
  );
});

test('the editor: the save rule, the port filter, the body sent, a service refusal, and both lists reloaded', async (t) => {
  const { page, session } = await openProxies(t, { label: 'editor' });
  await page.getByRole('button', { name: '添加代理' }).click();
  const dialog = page.getByRole('dialog', { name: '添加代理' });
  await dialog.getByText('代理修改后会在账号下次启动时生效。').waitFor();
  const save = dialog.getByRole('button', { name: '添加代理' });
  const [host, port, country] = [
    dialog.getByLabel('主机地址', { exact: true }),
    dialog.getByLabel('端口', { exact: true }),
    dialog.getByLabel('预期出口国家/地区（可选）', { exact: true }),
  ];

  await port.pressSequentially('8a0b');
  await settlesTo(() => port.inputValue(), '80', 'the port keeps its digits');
  await country.pressSequentially('usa');
  await settlesTo(() => country.inputValue(), 'us', 'the country code in two lower-case letters');
  await dialog.getByRole('button', { name: /代理类型/ }).click();
  await page.getByRole('option', { name: /SOCKS5/ }).click();
  await dialog.getByRole('button', { name: /认证方式/ }).click();
  await page.getByRole('option', { name: '用户名和密码' }).click();
  const [user, password] = [dialog.getByLabel('用户名', { exact: true }), dialog.getByLabel('密码', { exact: true })];

  const cases = [
    ['a blank host', { host: '   ', port: '80', user: 'bob', password: 'x' }, false],
    ['port 0', { host: 'new.example', port: '0', user: 'bob', password: 'x' }, false],
    ['port 65536', { host: 'new.example', port: '65536', user: 'bob', password: 'x' }, false],
    ['an empty port', { host: 'new.example', port: '', user: 'bob', password: 'x' }, false],
    ['an empty password', { host: 'new.example', port: '80', user: 'bob', password: '' }, false],
    ['a blank user name', { host: 'new.example', port: '80', user: '  ', password: 'x' }, false],
    ['everything needed', { host: '  new.example ', port: '80', user: ' bob ', password: 'pw-new-secret' }, true],
  ];
  for (const [what, fields, enabled] of cases) {
    await host.fill(fields.host);
    await port.fill(fields.port);
    await user.fill(fields.user);
    await password.fill(fields.password);
    await settlesTo(() => save.isEnabled(), enabled, what);
  }
  await session.shot('proxies-editor-filled');

  await suite.standin.queue('POST', '/api/v1/network-profiles', { status: 422, json: { message: '代理地址已存在' } });
  const top = (await dialog.boundingBox()).y;
  await save.click();
  await dialog.getByRole('alert').getByText('代理地址已存在').waitFor();
  await settlesTo(async () => (await dialog.boundingBox()).y, top, 'the dialog where it was, its message below');
  await session.shot('proxies-editor-service-refusal');

  const before = (await suite.standin.received()).length;
  await save.click();
  await dialog.waitFor({ state: 'detached' });
  await row(page, 'new.example:80').waitFor();
  const after = (await suite.standin.received()).slice(before);
  const created = after.find((request) => request.method === 'POST');
  assert.deepEqual(JSON.parse(created.body), {
    type: 'socks5',
    host: 'new.example',
    port: 80,
    expectedExit: { country: 'US' },
    authType: 'username_password',
    username: 'bob',
    password: 'pw-new-secret',
  });
  await suite.standin.waitForReceived(
    (all) => all.slice(before).some((r) => r.method === 'GET' && r.path === '/api/v1/accounts'),
    'the accounts views reloaded after the save',
  );
  assert.ok(after.some((r) => r.method === 'GET' && r.path === '/api/v1/network-profiles'));
  await session.shot('proxies-after-create');
});

test('deleting asks first; a refused delete shows its message above the table', async (t) => {
  const { page, session } = await openProxies(t, { label: 'delete' });
  const target = row(page, '127.0.0.1:3128');
  await suite.standin.queue('DELETE', `/api/v1/network-profiles/${proxies[0].id}`, {
    status: 409,
    json: { message: '仍有账号绑定该代理，无法删除' },
  });
  for (const attempt of ['refused', 'done']) {
    await target.getByRole('button', { name: '更多操作' }).click();
    await page.getByRole('menuitem', { name: '删除代理' }).click();
    const dialog = page.getByRole('alertdialog', { name: '删除代理' });
    await dialog.getByText('确定删除“127.0.0.1:3128”吗？此操作不会删除账号。').waitFor();
    if (attempt === 'refused') await session.shot('proxies-delete-confirmation');
    await dialog.getByRole('button', { name: '确认删除' }).click();
    await dialog.waitFor({ state: 'detached' });
    if (attempt === 'refused') {
      await page.getByRole('alert').getByText('仍有账号绑定该代理，无法删除').waitFor();
      assert.equal(await page.getByRole('alert').locator('.alert-subject').innerText(), '127.0.0.1:3128');
      assert.equal(await target.count(), 1);
      await session.shot('proxies-delete-refused');
    }
  }
  await target.waitFor({ state: 'detached' });
  await settlesTo(() => summary(page), ['代理总数1', '本机可用0', '已绑定账号2'], 'the summary');
});

test('members and auditors see the list without add, test, edit or delete', async (t) => {
  for (const role of ['member', 'auditor']) {
    const { page, session } = await openProxies(t, { role, label: `as-${role}` });
    assert.equal(await page.locator('tbody tr').count(), 2, role);
    for (const name of ['添加代理', '检测', '更多操作']) {
      assert.equal(await page.getByRole('button', { name }).count(), 0, `${role}: ${name}`);
    }
    await session.shot(`proxies-as-${role}`);
  }
});

test('empty lists: managers get the add button, others a note', async (t) => {
  await suite.standin.reset();
  ({ users } = await seedOrganisation(suite.standin, { roles: ROLES }));
  for (const [role, note, addButtons] of [
    ['admin', '添加代理后，可以在创建或编辑账号时选择它。', 2],
    ['member', '管理员添加的代理会显示在这里。', 0],
  ]) {
    const { page, session } = await openProxies(t, { role, label: `empty-${role}` });
    await page.getByText('还没有代理').waitFor();
    await page.getByText(note).waitFor();
    assert.equal(await page.getByRole('button', { name: '添加代理' }).count(), addButtons, role);
    await session.shot(`proxies-empty-as-${role}`);
  }
});

test('in a plain browser "检测" asks for the desktop program', async (t) => {
  const { page, session } = await openProxies(t, { desktop: false, label: 'browser' });
  await row(page, '127.0.0.1:3128').getByRole('button', { name: '检测' }).click();
  await page.getByRole('alert').getByText('请在 Ostrelin 桌面客户端中检测本机代理连接').waitFor();
  assert.equal(await row(page, '127.0.0.1:3128').getByText('未检测').count(), 1);
  await session.shot('proxies-browser-test-refused');
});
