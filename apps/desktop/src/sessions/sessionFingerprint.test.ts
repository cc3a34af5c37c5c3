import { describe, expect, it } from 'vitest';

import type { ExitIpResult } from '../proxies';
import { defaultEnvironmentOs, INVALID_LOCALE, INVALID_TIME_ZONE, languageList, sessionFingerprintConfig } from './sessionFingerprint';

const exit: ExitIpResult = {
  ip: '203.0.113.9',
  country: 'JP',
  city: 'Tokyo',
  languages: ['ja-JP', 'ja'],
  timezone: 'Asia/Tokyo',
  latitude: 35.6,
  longitude: 139.7,
  provider: 'lookup.example',
  detectedAt: '2026-12-14T01:00:00.000Z',
};

describe('disposable session fingerprint', () => {
  it.each<[string, string | undefined, ExitIpResult | null, string[], string[]]>([
    ['a locale with a region', ' zh-hans-cn ', null, [], ['zh-Hans-CN', 'zh']],
    ['a bare language', 'en', exit, [], ['en']],
    ["the exit's languages", undefined, exit, ['de-DE'], ['ja-JP', 'ja']],
    [
      "the page's languages, canonical, invalid and repeated ones dropped",
      undefined,
      null,
      ['en-us', 'x!', 'en-US', 'fr'],
      ['en-US', 'fr'],
    ],
    ['nothing at all', undefined, null, [], ['en-US', 'en']],
  ])('languages from %s', (_, locale, exitResult, page, expected) => {
    expect(languageList(locale, exitResult, page)).toEqual(expected);
  });

  it.each(['', '  ', 'not a tag!'])('a locale %j is refused', (locale) => {
    expect(() => languageList(locale, null, [])).toThrow(INVALID_LOCALE);
  });

  it('refuses a time zone the date formatter does not know', () => {
    expect(() => sessionFingerprintConfig({ timezone: 'Mars/Olympus', exit: null })).toThrow(INVALID_TIME_ZONE);
  });

  it('with an exit-IP result and an explicit locale: locale without source, time zone and position from the exit', () => {
    const config = sessionFingerprintConfig({ locale: 'en-GB', exit });
    expect(Object.keys(config)).toEqual([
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
    expect(config.locale).toEqual({ primary: 'en-GB', languages: ['en-GB', 'en'] });
    expect(config.timezone).toEqual({ id: 'Asia/Tokyo', source: 'ip_snapshot' });
    expect(Object.keys(config.geolocation as object)).toEqual([
      'source',
      'permission',
      'latitude',
      'longitude',
      'accuracy',
      'ip',
      'country',
      'city',
      'provider',
      'detectedAt',
    ]);
    expect(config.geolocation).toMatchObject({ source: 'ip_snapshot', permission: 'prompt', accuracy: 50000, ip: exit.ip });
  });

  it('without an exit-IP result: no source keys and no position', () => {
    const config = sessionFingerprintConfig({ locale: 'fr', timezone: ' Europe/Paris ', exit: null });
    expect(config.locale).toEqual({ primary: 'fr', languages: ['fr'] });
    expect(config.timezone).toEqual({ id: 'Europe/Paris' });
    expect(config).not.toHaveProperty('geolocation');
  });

  it.each([
    [{ platform: 'MacIntel', userAgent: '' }, 'macos'],
    [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X)' }, 'macos'],
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (Macintosh)' }, 'windows'],
    [{ platform: '', userAgent: '' }, 'windows'],
  ])('default system of %j is %s', (nav, expected) => {
    expect(defaultEnvironmentOs(nav as Navigator)).toBe(expected);
  });
});
