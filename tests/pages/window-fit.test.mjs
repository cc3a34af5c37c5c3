// The frame never scrolls: on every page, at a small and a common window
// size, the document is no taller and no wider than the window; only the
// page's own area scrolls.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let owner;
let accountId;

before(async () => {
  await suite.started;
  const people = await seedOrganisation(suite.standin, { roles: ['owner'] });
  owner = people.users.owner;
  const { accounts } = await suite.standin.seed({
    accounts: Array.from({ length: 40 }, (_, n) => ({ organizationId: people.organization.id, displayName: `账号${n + 1}` })),
    proxies: [
      {
        organizationId: people.organization.id,
        type: 'http',
        host: 'residential-proxy.example.com',
        port: 3128,
        authType: 'username_password',
        username: 'shop-operator',
        password: 'secret',
      },
      // An address longer than its column at the smaller size.
      {
        organizationId: people.organization.id,
        type: 'socks5',
        host: 'gateway-eu-central-1.residential-proxy-provider.example.com',
        port: 31280,
      },
    ],
  });
  accountId = accounts[0].id;
});

// Each address with a text that shows once its page has drawn its content.
const ROUTES = () => [
  ['/accounts', '共 40 个账号'],
  ['/accounts/new', '环境 OS'],
  [`/accounts/${accountId}`, '账号概览'],
  [`/accounts/${accountId}/edit`, '保存修改'],
  ['/contents', '内容管理'],
  ['/contents/new', '保存内容'],
  ['/media', '素材管理'],
  ['/collected-contents', '采集内容'],
  ['/platforms', '平台连接'],
  ['/remote', '云端账号列表'],
  ['/proxies', 'residential-proxy.example.com:3128'],
  ['/members', '成员管理'],
  ['/audit', '操作记录'],
  ['/automation/scripts', '自动化管理'],
  ['/automation/scripts/new', '节点库'],
  ['/automation/recordings', '自动化管理'],
  ['/platform-catalog', '平台列表'],
  ['/browser-extensions', '浏览器插件'],
  ['/about', '关于 Ostrelin'],
  ['/integrations', '连接 AI 工具与 API'],
];

const SIZES = [
  { width: 1100, height: 720 },
  { width: 1440, height: 900 },
];

for (const viewport of SIZES) {
  test(`every page at ${viewport.width}×${viewport.height}: the document fits the window`, async (t) => {
    const session = await suite.open(t, {
      navigate: false,
      viewport,
      storage: signedInAs(owner),
      answers: { mcp_status: { value: { ready: true, clients: [] } }, desktop_update_info: { value: null } },
    });
    const { page } = session;
    const overflowing = [];
    const cramped = [];
    const untold = [];
    for (const [route, ready] of ROUTES()) {
      await session.goto(route);
      await page.locator('#main-content').getByText(ready, { exact: true }).first().waitFor();
      const size = await page.evaluate(() => ({
        height: document.documentElement.scrollHeight,
        width: document.documentElement.scrollWidth,
      }));
      if (size.height > viewport.height || size.width > viewport.width) overflowing.push(`${route}: ${size.width}×${size.height}`);
      if (route.endsWith('/edit')) await session.shot(`account-editor-${viewport.width}`);
      cramped.push(...(await crampedTables(page)).map((problem) => `${route}: ${problem}`));
      if (LISTS.includes(route)) untold.push(...(await untoldInRows(page)).map((problem) => `${route}: ${problem}`));
      if (LISTS.includes(route)) await session.shot(`${route.slice(1).replaceAll('/', '-')}-${viewport.width}`);
    }
    assert.deepEqual(overflowing, []);
    assert.deepEqual(cramped, []);
    assert.deepEqual(untold, []);
  });
}

// The lists looked at (and shot) at each size.
const LISTS = ['/accounts', '/proxies', '/contents', '/media', '/members', '/audit', '/automation/scripts', '/browser-extensions'];

/**
 * What a list's table lacks room for: a table wider than its box (a sideways
 * scroll bar), a first column (the row's name) narrower than 120 px, a row
 * whose name is squeezed out of sight or whose last cell (its buttons) ends
 * outside the table.
 */
const crampedTables = (page) =>
  page.locator('main table').evaluateAll((tables) =>
    tables.flatMap((table) => {
      const problems = [];
      const box = table.parentElement;
      if (box.scrollWidth > box.clientWidth + 1) problems.push(`table ${box.scrollWidth} px wide in ${box.clientWidth} px`);
      const first = table.querySelector('thead th');
      if (first && first.getBoundingClientRect().width < 120) problems.push(`first column ${first.getBoundingClientRect().width} px`);
      const right = table.getBoundingClientRect().right;
      for (const row of table.querySelectorAll('tbody tr')) {
        const name = row.querySelector('td');
        const last = row.querySelector('td:last-child');
        if (name && name.innerText.trim() !== '' && name.getBoundingClientRect().width < 120)
          problems.push(`a row's name in ${name.getBoundingClientRect().width} px`);
        if (last && last.getBoundingClientRect().right > right + 1) problems.push("a row's buttons end outside the table");
      }
      return problems;
    }),
  );

/**
 * What a row of the accounts or proxies list keeps out of sight: its update
 * time (in its column, or under the name where the column gives way) and,
 * of a proxy's address cut short, its port or the whole address in its title.
 */
const untoldInRows = (page) =>
  page.locator('main table.account-table tbody tr, main table.proxies-table tbody tr').evaluateAll((rows) =>
    rows.flatMap((row) => {
      const problems = [];
      const name = row.querySelector('.account-name, .proxies-address')?.textContent;
      if (!/\d{1,2}月\d{1,2}日 \d{2}:\d{2}/.test(row.innerText)) problems.push(`${name}: no update time in sight`);
      const address = row.querySelector('.proxies-address');
      if (address) {
        const whole = address.textContent;
        const port = [...address.querySelectorAll('*')].find((part) => part.textContent.startsWith(':'));
        if (address.title !== whole) problems.push(`${whole}: the address has no title that holds it whole`);
        if (!port || port.getBoundingClientRect().right > address.closest('td').getBoundingClientRect().right)
          problems.push(`${whole}: its port out of sight`);
      }
      return problems;
    }),
  );
