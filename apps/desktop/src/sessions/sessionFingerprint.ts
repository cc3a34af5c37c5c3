// The fingerprint of a disposable session: fresh for every start, with its
// languages, time zone and (after an exit-IP lookup) position.
import type { ExitIpResult } from '../proxies';

export const INVALID_LOCALE = '语言代码（locale）格式无效';
export const INVALID_TIME_ZONE = '时区（timezone）格式无效';

/** 32 random bytes as 64 lower-case hexadecimal digits. */
export function randomFingerprintDigest(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** "macos" when the page's platform (else its user agent) names a Mac; else "windows". */
export function defaultEnvironmentOs(
  nav: Pick<Navigator, 'platform' | 'userAgent'> | undefined = globalThis.navigator,
): 'macos' | 'windows' {
  const text = nav?.platform || nav?.userAgent || '';
  return /mac/i.test(text) ? 'macos' : 'windows';
}

function canonical(tag: string): string | null {
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? null;
  } catch {
    return null;
  }
}

/** The session's language list: the given tag (with its base language), else the exit's, else the page's, else en-US, en. */
export function languageList(
  locale: string | undefined,
  exit: ExitIpResult | null,
  pageLanguages: readonly string[] = globalThis.navigator?.languages ?? [],
): string[] {
  if (typeof locale === 'string') {
    const tag = canonical(locale.trim());
    if (!tag) throw new Error(INVALID_LOCALE);
    const base = tag.split('-')[0];
    return base !== tag ? [tag, base] : [tag];
  }
  if (exit && exit.languages.length > 0) return [...exit.languages];
  const page: string[] = [];
  for (const language of pageLanguages) {
    const tag = canonical(language);
    if (tag && !page.includes(tag)) page.push(tag);
  }
  return page.length > 0 ? page : ['en-US', 'en'];
}

function acceptedTimeZone(name: string): boolean {
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

/** The given time zone (trimmed), else the exit's, else the system's, else UTC; checked by the date formatter. */
export function sessionTimeZone(given: string | undefined, exit: ExitIpResult | null): string {
  const zone = given?.trim() || exit?.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  if (!acceptedTimeZone(zone)) throw new Error(INVALID_TIME_ZONE);
  return zone;
}

export interface FingerprintInput {
  locale?: string;
  timezone?: string;
  exit: ExitIpResult | null;
  pageLanguages?: readonly string[];
}

/** The "fingerprintConfig" of a disposable session, keys in the shell's order. */
export function sessionFingerprintConfig(input: FingerprintInput): Record<string, unknown> {
  const { exit } = input;
  const languages = languageList(input.locale, exit, input.pageLanguages);
  const timezone = sessionTimeZone(input.timezone, exit);
  const fromExit = (given: string | undefined) => (exit !== null && !given?.trim() ? { source: 'ip_snapshot' } : {});
  const config: Record<string, unknown> = {
    schemaVersion: 1,
    browser: { product: 'Chromium', version: '153', channel: 'stable' },
    locale: { primary: languages[0], languages, ...(exit !== null && typeof input.locale !== 'string' ? { source: 'ip_snapshot' } : {}) },
    timezone: { id: timezone, ...fromExit(input.timezone) },
  };
  if (exit !== null) {
    config.geolocation = {
      source: 'ip_snapshot',
      permission: 'prompt',
      latitude: exit.latitude,
      longitude: exit.longitude,
      accuracy: 50000,
      ip: exit.ip,
      country: exit.country,
      city: exit.city,
      provider: exit.provider,
      detectedAt: exit.detectedAt,
    };
  }
  config.display = { mode: 'system' };
  config.graphics = { profile: 'auto' };
  config.hardware = { cpuClass: 'standard', memoryGb: 8 };
  config.permissions = { camera: 'ask', microphone: 'ask', notifications: 'ask' };
  return config;
}
