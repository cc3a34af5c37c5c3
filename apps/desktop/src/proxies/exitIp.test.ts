import { describe, expect, it } from 'vitest';

import {
  checkExitIp,
  describeLookupFailure,
  DIRECT_PREFIX,
  ExitAnswerError,
  fetchThrough,
  InvalidJsonAnswer,
  PROXIED_PREFIX,
  readExitAnswer,
} from './exitIp';

const ADDRESSES = [
  'https://first.example/json/',
  'https://second.example/',
  'https://third.example/v1/ip/geo.json',
  'https://fourth.example/geoip',
];
const NOW = new Date('2026-12-13T08:00:00.000Z');

const VALID = {
  ip: '203.0.113.7',
  country_code: 'CN',
  city: 'Shanghai',
  timezone: 'Asia/Shanghai',
  latitude: 31.23,
  longitude: 121.47,
  languages: 'zh-CN,zh',
};

function failureOf(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('no failure');
}

describe('reading one lookup answer', () => {
  it('reads a complete answer into the result, with the provider and the time of the check', () => {
    expect(readExitAnswer(VALID, 'first.example', NOW)).toEqual({
      ip: '203.0.113.7',
      country: 'CN',
      city: 'Shanghai',
      languages: ['zh-CN', 'zh'],
      timezone: 'Asia/Shanghai',
      latitude: 31.23,
      longitude: 121.47,
      provider: 'first.example',
      detectedAt: '2026-12-13T08:00:00.000Z',
    });
  });

  it.each([
    ['31.23', 31.23],
    [' -31.23 ', -31.23],
    ['+31', 31],
  ])('accepts the latitude as the text %j', (text, value) => {
    expect(readExitAnswer({ ...VALID, latitude: text }, 'h', NOW).latitude).toBe(value);
  });

  it.each([
    ['timezone as an object with its id', { timezone: { id: 'Europe/Berlin' } }, { timezone: 'Europe/Berlin' }],
    ['no city', { city: undefined }, { city: '' }],
    [
      'languages canonicalised, invalid ones skipped, repeats dropped',
      { languages: ' en-us, EN-US ,x@y, de ' },
      { languages: ['en-US', 'de'] },
    ],
    ['no languages for JP', { country_code: 'JP', languages: undefined }, { languages: ['ja-JP', 'ja'] }],
    ['only invalid languages', { country_code: 'DE', languages: '!!,@@' }, { languages: ['de-DE', 'de'] }],
  ])('%s', (_, change, expected) => {
    expect(readExitAnswer({ ...VALID, ...change }, 'h', NOW)).toMatchObject(expected);
  });

  it.each<[string, unknown, string]>([
    ['an array', ['203.0.113.7'], '服务返回失败结果'],
    ['null', null, '服务返回失败结果'],
    ['a text', '203.0.113.7', '服务返回失败结果'],
    ['a truthy error', { ...VALID, error: true }, '服务返回失败结果'],
    ['an error text', { ...VALID, error: 'quota' }, '服务返回失败结果'],
    ['success false', { ...VALID, success: false }, '服务返回失败结果'],
    ['no time zone and no country code', { ...VALID, timezone: undefined, country_code: undefined }, '缺少或无效字段：国家代码、时区'],
    ['every field missing, in label order', {}, '缺少或无效字段：IP、国家代码、时区、纬度、经度'],
    ['a blank ip, a lower-case country', { ...VALID, ip: '  ', country_code: 'cn' }, '缺少或无效字段：IP、国家代码'],
    ['an exponent latitude', { ...VALID, latitude: '1e2' }, '缺少或无效字段：纬度'],
    ['latitude beyond 90, longitude beyond 180', { ...VALID, latitude: 90.5, longitude: '-180.01' }, '缺少或无效字段：纬度、经度'],
    ['a time-zone object without id', { ...VALID, timezone: { name: 'Asia/Shanghai' } }, '缺少或无效字段：时区'],
    ['an unknown time zone', { ...VALID, timezone: 'Mars/Olympus' }, '时区格式无效'],
  ])('refuses %s', (_, answer, message) => {
    expect(failureOf(() => readExitAnswer(answer, 'h', NOW))).toBe(message);
  });
});

describe('describing a failed lookup', () => {
  const named = (name: string, message: string) => Object.assign(new Error(message), { name });
  it.each<[string, unknown, string]>([
    ['429', new Error('请求次数超限（HTTP 429）'), '请求次数超限（HTTP 429）'],
    ['503', new Error('HTTP 503'), 'HTTP 503'],
    ['a status inside a shell text', 'proxy is unavailable: HTTP status 502 from upstream', 'HTTP 502'],
    ['a number that is no separate word', new Error('code 5030'), '网络或代理连接失败'],
    ['timeout', named('TimeoutError', 'signal timed out'), '请求超时'],
    ['abort', named('AbortError', 'The user aborted a request.'), '请求超时'],
    ["the timer's own message", named('TimeoutError', 'The operation timed out.'), '请求超时'],
    ['HTML', new InvalidJsonAnswer('Unexpected token \'<\', "<html>" is not valid JSON'), '返回内容不是有效 JSON'],
    [
      'a cut-off answer whose parser names position 452',
      new InvalidJsonAnswer('Unterminated string in JSON at position 452'),
      '返回内容不是有效 JSON',
    ],
    ['a parser error', new SyntaxError('Unexpected end of JSON input at position 404'), '返回内容不是有效 JSON'],
    ['a refused connection', new TypeError('Failed to fetch'), '网络或代理连接失败'],
    ['a shell error record', { code: 'PROXY_UNAVAILABLE', message: 'proxy is unavailable: timed out 504' }, '网络或代理连接失败'],
    ["the answer's own failure", new ExitAnswerError('缺少或无效字段：IP'), '缺少或无效字段：IP'],
  ])('%s', (_, failure, description) => {
    expect(describeLookupFailure(failure)).toBe(description);
  });
});

describe('the exit-IP check', () => {
  it('asks the services in order and stops at the first valid answer', async () => {
    const asked: string[] = [];
    const answers: Record<string, unknown> = {
      [ADDRESSES[0]]: { ...VALID, timezone: undefined, country_code: undefined },
      [ADDRESSES[1]]: { ...VALID, latitude: '31.23' },
    };
    const result = await checkExitIp(
      async (address) => {
        asked.push(address);
        return answers[address];
      },
      DIRECT_PREFIX,
      ADDRESSES,
      () => NOW,
    );
    expect(asked).toEqual(ADDRESSES.slice(0, 2));
    expect(result).toMatchObject({ provider: 'second.example', latitude: 31.23 });
  });

  it("names every service's failure after the prefix when all four time out", async () => {
    const timedOut = () => Promise.reject(Object.assign(new Error('signal timed out'), { name: 'TimeoutError' }));
    await expect(checkExitIp(timedOut, DIRECT_PREFIX, ADDRESSES)).rejects.toThrow(
      new Error(
        '无法获取完整的当前 IP 信息，请重新检测。检测详情：first.example：请求超时；second.example：请求超时；third.example：请求超时；fourth.example：请求超时',
      ),
    );
  });

  it('through a proxy, hands each address to the shell and reads its error records as connection failures', async () => {
    const invoked: unknown[] = [];
    const connection = {
      mode: 'proxy',
      profile_id: 'p',
      revision: 2,
      proxy_type: 'http',
      host: '127.0.0.1',
      port: 8080,
      username: null,
      password: null,
    } as const;
    window.__OSTRELIN_INTERNALS__ = {
      invoke: (command: string, args?: Record<string, unknown>) => {
        invoked.push([command, args]);
        return Promise.reject({ code: 'PROXY_UNAVAILABLE', message: 'proxy is unavailable: HTTP 503' });
      },
      transformCallback: () => 0,
      unregisterCallback: () => undefined,
      metadata: { currentWindow: { label: 'main' } },
    };
    try {
      await expect(checkExitIp(fetchThrough(connection), PROXIED_PREFIX, ADDRESSES)).rejects.toThrow(
        '无法通过代理获取出口 IP 信息，请检查代理后重新检测。检测详情：first.example：网络或代理连接失败；second.example：网络或代理连接失败；third.example：网络或代理连接失败；fourth.example：网络或代理连接失败',
      );
      expect(invoked).toEqual(ADDRESSES.map((provider) => ['lookup_proxy_exit', { connection, provider }]));
    } finally {
      delete window.__OSTRELIN_INTERNALS__;
    }
  });
});
