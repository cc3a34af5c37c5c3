// The platform catalogue page with its add/edit dialog, and the account
// editor against the stand-in: the creation body built from the exit-IP
// lookup, the lookup's one run per connection, and an update of an account in use.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const LOOKUP_PATHS = ['/json/', '/', '/v1/ip/geo.json', '/geoip'];
const EXIT = {
  ip: '203.0.113.9',
  country_code: 'JP',
  city: 'Tokyo',
  timezone: 'Asia/Tokyo',
  latitude: 35.6895,
  longitude: 139.6917,
  languages: 'ja-JP,ja',
};
let organization;
let users;

const entry = (name, fields = {}) => ({ name, icon: '', url: '', recommended: false, aliases: [], ...fields });

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['owner'] }));
  await suite.standin.data({
    exitLookup: EXIT,
    platformCatalog: {
      [organization.id]: [
        entry('Shop', { url: 'https://shop.example/', recommended: true }),
        // An entry stored before addresses were checked: shown as text, never as a link.
        entry('Legacy', { url: 'javascript:alert(1)' }),
      ],
    },
  });
});

async function open(t, route, options = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner), ...options });
  await session.goto(route);
  return { ...session, session };
}

const lookups = async () => (await suite.standin.received()).filter((r) => r.method === 'GET' && LOOKUP_PATHS.includes(r.path));

test('catalogue: links only for http(s), a javascript: address cannot be saved, a 3 MB icon is refused before any upload', async (t) => {
  const { page, session } = await open(t, '/platform-catalog');
  await page.getByText('Shop', { exact: true }).waitFor();
  const link = page.getByRole('link', { name: 'https://shop.example/' });
  assert.deepEqual([await link.getAttribute('target'), await link.getAttribute('rel')], ['_blank', 'noopener noreferrer']);
  assert.equal(await page.getByRole('link', { name: 'javascript:alert(1)' }).count(), 0);
  assert.equal(await page.getByText('javascript:alert(1)').count(), 1);
  await session.shot('catalogue-page');

  await page.getByRole('button', { name: '添加平台' }).click();
  const dialog = page.getByRole('dialog', { name: '添加平台' });
  await dialog.getByPlaceholder('例如：小红书').fill('  新平台 ');
  await dialog.getByPlaceholder('https://www.example.com').fill('javascript:alert(1)');
  const save = dialog.getByRole('button', { name: '添加平台' });
  await settlesTo(() => save.isDisabled(), true, 'an unsafe address cannot be saved');

  const before = (await suite.standin.received()).length;
  await dialog
    .getByLabel('平台图标文件')
    .setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(3 * 1024 * 1024, 1) });
  await dialog.getByText('请选择 PNG、JPG 或 WebP 图片，大小不超过 2 MB').waitFor();
  // Nothing was sent; the page's own reads may still come and go meanwhile.
  const sent = (await suite.standin.received()).slice(before).filter((r) => r.method !== 'GET');
  assert.deepEqual(
    sent.map((r) => `${r.method} ${r.path}`),
    [],
  );
  await session.shot('platform-dialog-refusals');

  await dialog.getByPlaceholder('https://www.example.com').fill('https://new.example/');
  await save.click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('已保存平台“新平台”').waitFor();
  const posted = (await suite.standin.received()).find((r) => r.method === 'POST' && r.path === '/api/v1/platform-catalog');
  assert.deepEqual(JSON.parse(posted.body), { name: '新平台', icon: '', url: 'https://new.example/' });

  // The service refuses such an address itself.
  const refused = await suite.standin.service('PUT', '/api/v1/platform-catalog', {
    token: users.owner.token,
    body: { name: 'Shop', icon: '', url: 'javascript:alert(1)' },
  });
  assert.equal(refused.status, 422);

  await page.getByRole('button', { name: '编辑 Shop' }).click();
  const edit = page.getByRole('dialog', { name: '编辑平台' });
  assert.equal(await edit.getByPlaceholder('例如：小红书').getAttribute('readonly'), '');
  await edit.getByRole('button', { name: '取消' }).click();
});

test('editor: a direct account is created with the configuration of its lookup; proxy without a proxy runs none; switching back reuses the result', async (t) => {
  const { proxies } = await suite.standin.seed({ proxies: [{ organizationId: organization.id, host: '127.0.0.1', port: 3128 }] });
  const { page, session, bridge } = await open(t, '/accounts/new');
  await page.getByText('当前 IP：203.0.113.9，检测结果将在创建时保存').waitFor();
  assert.equal((await lookups()).length, 1);

  await page.getByPlaceholder('例如：品牌旗舰店').fill('  东京店 ');
  await page.getByRole('button', { name: '平台' }).click();
  await page.getByRole('option', { name: /Shop/ }).click();
  await page.getByLabel('使用代理').check();
  await page.getByText('选择代理后将检测代理出口 IP').waitFor();
  const create = page.getByRole('button', { name: '创建账号' });
  assert.equal(await create.isDisabled(), true);
  assert.equal(bridge.calls('lookup_proxy_exit').length, 0);
  await session.shot('editor-proxy-without-proxy');

  bridge.answer('lookup_proxy_exit', { value: { ...EXIT, ip: '198.51.100.4' } });
  await page.getByRole('button', { name: '选择代理' }).click();
  await page.getByRole('option', { name: /127\.0\.0\.1:3128/ }).click();
  await page.getByText('代理出口 IP：198.51.100.4，检测结果将在创建时保存').waitFor();
  await page.getByLabel('直连').check();
  await page.getByText('当前 IP：203.0.113.9，检测结果将在创建时保存').waitFor();
  assert.equal((await lookups()).length, 1, 'the direct result is reused');
  await session.shot('editor-direct-ready');

  await create.click();
  await session.waitForRoute('/accounts');
  const posted = (await suite.standin.received()).find((r) => r.method === 'POST' && r.path === '/api/v1/accounts');
  const body = JSON.parse(posted.body);
  const { detectedAt, provider, ...geolocation } = body.fingerprintConfig.geolocation;
  assert.equal(provider, '127.0.0.1');
  assert.ok(!Number.isNaN(Date.parse(detectedAt)));
  assert.deepEqual(Object.keys(body), [
    'displayName',
    'groupId',
    'platform',
    'environmentOs',
    'fingerprintConfig',
    'fingerprintMode',
    'userDataMode',
    'connectionMode',
    'networkProfileId',
  ]);
  assert.deepEqual(Object.keys(body.fingerprintConfig), [
    'schemaVersion',
    'browser',
    'locale',
    'timezone',
    'geolocation',
    'display',
    'graphics',
    'hardware',
    'permissions',
  ]);
  assert.deepEqual(
    { ...body, fingerprintConfig: { ...body.fingerprintConfig, geolocation } },
    {
      displayName: '东京店',
      groupId: null,
      platform: 'Shop',
      environmentOs: 'windows',
      fingerprintConfig: {
        schemaVersion: 1,
        browser: { product: 'Chromium', version: '153', channel: 'stable' },
        locale: { primary: 'ja-JP', languages: ['ja-JP', 'ja'], source: 'ip_snapshot' },
        timezone: { id: 'Asia/Tokyo', source: 'ip_snapshot' },
        geolocation: {
          source: 'ip_snapshot',
          permission: 'prompt',
          latitude: 35.6895,
          longitude: 139.6917,
          accuracy: 50000,
          ip: '203.0.113.9',
          country: 'JP',
          city: 'Tokyo',
        },
        display: { mode: 'system' },
        graphics: { profile: 'auto' },
        hardware: { cpuClass: 'standard', memoryGb: 8 },
        permissions: { camera: 'ask', microphone: 'ask', notifications: 'ask' },
      },
      fingerprintMode: 'fixed',
      userDataMode: 'persistent',
      connectionMode: 'direct',
      networkProfileId: null,
    },
  );
  assert.ok(proxies[0].id);
  await page.getByRole('button', { name: '东京店', exact: true }).waitFor();
});

test('editor: a failed exit-IP lookup is shown and keeps 创建账号 disabled; a proxy list that fails to load says so', async (t) => {
  await suite.standin.data({ exitLookup: null });
  const { page, session } = await open(t, '/accounts/new');
  await page.getByText(/^无法获取完整的当前 IP 信息，请重新检测。检测详情：/).waitFor();
  await page.getByPlaceholder('例如：品牌旗舰店').fill('东京店');
  await page.getByRole('button', { name: '平台' }).click();
  await page.getByRole('option', { name: /Shop/ }).click();
  await settlesTo(() => page.getByRole('button', { name: '创建账号' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: '重新检测' }).isDisabled(), false);
  await session.shot('editor-lookup-failed');

  // The lookup works again: 重新检测 finds the exit and the account can be created.
  await suite.standin.data({ exitLookup: EXIT });
  await page.getByRole('button', { name: '重新检测' }).click();
  await page.getByText('当前 IP：203.0.113.9，检测结果将在创建时保存').waitFor();
  await settlesTo(() => page.getByRole('button', { name: '创建账号' }).isDisabled(), false, 'the account can be created');

  // The proxy list cannot be read (the read and its one retry fail): choosing "使用代理" says so and offers 重试.
  await suite.standin.queue('GET', '/api/v1/network-profiles', ...Array(2).fill({ status: 500, json: { message: '代理服务暂时不可用' } }));
  const failing = await open(t, '/accounts/new', { label: 'proxy-list-failed' });
  await failing.page.getByLabel('使用代理').check();
  await failing.page.getByRole('alert').filter({ hasText: '代理列表加载失败：代理服务暂时不可用' }).waitFor();
  await failing.session.shot('editor-proxy-list-failed');
  await failing.page.getByRole('alert').getByRole('button', { name: '重试' }).click();
  await failing.page.getByText('暂无代理，请先在代理管理中添加，或选择直连。').waitFor();
});

test('editor: an account in use keeps its fingerprint mode and data policy locked and unsent', async (t) => {
  const { accounts } = await suite.standin.seed({
    accounts: [
      {
        organizationId: organization.id,
        displayName: '运行中',
        state: 'in_use',
        fingerprintMode: 'per_session',
        userDataMode: 'ephemeral',
      },
    ],
  });
  const { page, session } = await open(t, `/accounts/${accounts[0].id}/edit`);
  await page.getByText('账号空闲且没有待恢复数据时，才可修改指纹与数据策略。').waitFor();
  assert.equal(await page.getByLabel('固定指纹').isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: '平台' }).isDisabled(), true);
  await session.shot('editor-in-use-locked');
  await page.getByPlaceholder('例如：品牌旗舰店').fill('运行中 改名');
  await page.getByRole('button', { name: '保存修改' }).click();
  await session.waitForRoute('/accounts');
  const patched = (await suite.standin.received()).find((r) => r.method === 'PATCH');
  assert.deepEqual(JSON.parse(patched.body), {
    displayName: '运行中 改名',
    groupId: null,
    connectionMode: 'direct',
    networkProfileId: null,
  });
  assert.equal((await lookups()).length, 0);
});
