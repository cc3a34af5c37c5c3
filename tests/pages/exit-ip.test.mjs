// The direct exit-IP check in Chromium against the lookup stand-in (the four
// lookup addresses of the build are continued to the test's stand-in): the
// order of the addresses, the first valid answer, the combined failure, the
// 10 s limit, and no cookies sent.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const ADDRESSES = suite.settings.lookupAddresses;
const PATHS = ADDRESSES.map((address) => new URL(address).pathname);
const HOSTS = ADDRESSES.map((address) => new URL(address).hostname);
const EXIT = {
  ip: '198.51.100.4',
  country_code: 'DE',
  city: 'Berlin',
  timezone: { id: 'Europe/Berlin' },
  latitude: '52.52',
  longitude: 13.405,
  languages: 'de-DE,de,en',
};

beforeEach(() => suite.standin.reset());

async function check(t, label, prepare = async () => undefined) {
  const session = await suite.open(t, { fixture: 'exit-ip', desktop: false, label });
  await prepare(session);
  await session.page.getByRole('button', { name: '直接检测' }).click();
  const outcome = session.page.getByTestId('outcome');
  await session.page.waitForFunction(
    () => {
      const text = document.querySelector('[data-testid=outcome]')?.textContent ?? '';
      return text !== '' && text !== 'running';
    },
    undefined,
    { timeout: 60000 },
  );
  return { session, outcome: JSON.parse(await outcome.textContent()) };
}

async function askedPaths() {
  return (await suite.standin.received()).filter((request) => PATHS.includes(request.path)).map((request) => request.path);
}

test('the addresses are asked in order and the first valid answer wins, without cookies', async (t) => {
  await suite.standin.queue('GET', PATHS[0], { status: 503, json: { error: 'busy' } });
  await suite.standin.queue('GET', PATHS[1], { status: 200, headers: { 'content-type': 'text/html' }, body: '<html>'.padEnd(500, 'x') });
  await suite.standin.queue('GET', PATHS[2], { json: EXIT });
  // The lookup hosts have a cookie that a request with credentials would carry.
  const { session, outcome } = await check(t, 'order', (opened) =>
    opened.page.context().addCookies(
      ADDRESSES.map((address) => ({
        name: 'tracking',
        value: 'cookie-value',
        url: new URL(address).origin,
        sameSite: 'None',
        secure: true,
      })),
    ),
  );
  assert.deepEqual(await askedPaths(), PATHS.slice(0, 3));
  assert.equal(outcome.ok.provider, HOSTS[2]);
  assert.deepEqual(
    { ...outcome.ok, detectedAt: undefined },
    {
      ip: '198.51.100.4',
      country: 'DE',
      city: 'Berlin',
      languages: ['de-DE', 'de', 'en'],
      timezone: 'Europe/Berlin',
      latitude: 52.52,
      longitude: 13.405,
      provider: HOSTS[2],
      detectedAt: undefined,
    },
  );
  const lookups = (await suite.standin.received()).filter((request) => PATHS.includes(request.path));
  assert.deepEqual(
    lookups.map((request) => request.headers.cookie),
    [undefined, undefined, undefined],
  );
  await session.shot('exit-ip-third-answer');
});

test('when every address fails the message names each failure after the prefix', async (t) => {
  await suite.standin.queue('GET', PATHS[0], { status: 429, json: { message: 'slow down' } });
  await suite.standin.queue('GET', PATHS[1], { json: { ...EXIT, success: false } });
  await suite.standin.queue('GET', PATHS[2], { status: 200, body: '{"ip": "198.51.100.4", "country_code": "DE", "city": "Ber' });
  await suite.standin.queue('GET', PATHS[3], { json: { ip: '198.51.100.4', latitude: 'north' } });
  const { session, outcome } = await check(t, 'all-failed');
  assert.equal(
    outcome.error,
    `无法获取完整的当前 IP 信息，请重新检测。检测详情：${[
      `${HOSTS[0]}：请求次数超限（HTTP 429）`,
      `${HOSTS[1]}：服务返回失败结果`,
      `${HOSTS[2]}：返回内容不是有效 JSON`,
      `${HOSTS[3]}：缺少或无效字段：国家代码、时区、纬度、经度`,
    ].join('；')}`,
  );
  assert.deepEqual(await askedPaths(), PATHS);
  await session.shot('exit-ip-all-failed');
});

test('an address that answers after 10 s counts as timed out and the next one is asked', async (t) => {
  await suite.standin.queue('GET', PATHS[0], { json: EXIT, delayMs: 12000 });
  await suite.standin.queue('GET', PATHS[1], { status: 502, body: 'bad gateway' });
  await suite.standin.queue('GET', PATHS[2], { json: EXIT });
  const { session, outcome } = await check(t, 'timeout');
  assert.equal(outcome.ok.provider, HOSTS[2]);
  assert.deepEqual(await askedPaths(), PATHS.slice(0, 3));
  await session.shot('exit-ip-after-timeout');
});
