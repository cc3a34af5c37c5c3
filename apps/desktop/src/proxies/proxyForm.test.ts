// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { canSave, countryInput, EMPTY_PROXY_FORM, portInput, proxyBody, type ProxyForm } from './proxyForm';
import { filterProxies, proxyConnection, type ProxyRecord } from '../api/records/proxyRecord';

const FILLED: ProxyForm = { ...EMPTY_PROXY_FORM, host: 'proxy.example', port: '8080' };
const WITH_AUTH: ProxyForm = { ...FILLED, authType: 'username_password', username: 'alice', password: 's3cret' };

describe("the proxy editor's fields", () => {
  it.each<[string, ProxyForm, boolean]>([
    ['host and port', FILLED, true],
    ['port 1', { ...FILLED, port: '1' }, true],
    ['port 65535', { ...FILLED, port: '65535' }, true],
    ['port 0', { ...FILLED, port: '0' }, false],
    ['port 65536', { ...FILLED, port: '65536' }, false],
    ['an empty port', { ...FILLED, port: '' }, false],
    ['a blank host', { ...FILLED, host: '   ' }, false],
    ['credentials', WITH_AUTH, true],
    ['credentials with an empty password', { ...WITH_AUTH, password: '' }, false],
    ['credentials with a blank user name', { ...WITH_AUTH, username: '  ' }, false],
    ['a password of blanks', { ...WITH_AUTH, password: '  ' }, true],
  ])('%s: saving possible %s', (_, form, expected) => {
    expect(canSave(form)).toBe(expected);
  });

  it('keeps only the digits typed into the port and two characters of the country', () => {
    expect(portInput('8a0b')).toBe('80');
    expect(countryInput('usa')).toBe('us');
  });

  it.each<[string, ProxyForm, object]>([
    [
      'without authentication: empty credentials and no expected exit',
      { ...FILLED, host: '  proxy.example ', username: 'left', password: 'over' },
      { type: 'http', host: 'proxy.example', port: 8080, expectedExit: null, authType: 'none', username: '', password: '' },
    ],
    [
      'with authentication: the user name trimmed, the password as typed, the country upper-cased',
      { ...WITH_AUTH, type: 'socks5', username: ' alice ', password: ' s3cret ', country: 'jp' },
      {
        type: 'socks5',
        host: 'proxy.example',
        port: 8080,
        expectedExit: { country: 'JP' },
        authType: 'username_password',
        username: 'alice',
        password: ' s3cret ',
      },
    ],
  ])('the body %s', (_, form, body) => {
    expect(proxyBody(form)).toStrictEqual(body);
  });
});

const PROXY: ProxyRecord = {
  id: '0b8c9d2e-3f41-4a5b-8c6d-7e8f9a0b1c2d',
  revision: 3,
  type: 'socks5',
  host: 'Proxy.Example',
  port: 1080,
  authType: 'none',
  username: '',
  password: '',
  expectedExit: null,
  accountCount: 0,
  updatedAt: '2026-12-13T08:00:00Z',
};

describe('a proxy record', () => {
  it.each<[string, Partial<ProxyRecord>, object]>([
    ['without authentication: null credentials', { username: 'stale', password: 'stale' }, { username: null, password: null }],
    [
      'with authentication: its credentials',
      { authType: 'username_password', username: 'u', password: 'p' },
      { username: 'u', password: 'p' },
    ],
  ])('connection record %s', (_, change, credentials) => {
    expect(proxyConnection({ ...PROXY, ...change })).toStrictEqual({
      mode: 'proxy',
      profile_id: PROXY.id,
      revision: 3,
      proxy_type: 'socks5',
      host: 'Proxy.Example',
      port: 1080,
      ...credentials,
    });
  });

  it.each([
    ['proxy.example:1080', 1],
    ['  SOCKS5 ', 1],
    ['example:10', 1],
    ['http', 0],
    ['secret', 0],
  ])('the search %j matches host:port and type in any case, never the password', (query, count) => {
    expect(filterProxies([{ ...PROXY, authType: 'username_password', username: 'u', password: 'secret' }], query)).toHaveLength(count);
  });
});
