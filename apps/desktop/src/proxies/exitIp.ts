// The exit-IP check: the public address, country, time zone, languages and
// position this device (or a proxy) goes out with, asked of four lookup
// services in a fixed order; the first valid answer wins.
import { download } from '../api/transfer';
import { LOOKUP_ADDRESSES } from '../foundation/config';
import { invoke } from '../foundation/desktop';
import type { ConnectionConfig } from '../foundation/shellRecords';
import { timeoutSignal } from '../foundation/timers';

export interface ExitIpResult {
  ip: string;
  /** Two upper-case letters. */
  country: string;
  city: string;
  /** Canonical language tags, never empty. */
  languages: string[];
  timezone: string;
  latitude: number;
  longitude: number;
  /** Host name of the service that answered. */
  provider: string;
  /** ISO 8601 time of the check. */
  detectedAt: string;
}

/** Turns one service address into its parsed JSON answer, or fails. */
export type FetchStep = (address: string) => Promise<unknown>;

export const DIRECT_PREFIX = '无法获取完整的当前 IP 信息，请重新检测';
export const PROXIED_PREFIX = '无法通过代理获取出口 IP 信息，请检查代理后重新检测';

const LOOKUP_LIMIT_MS = 10_000;
/** A lookup's answer is a small JSON object; anything longer is not read to its end. */
const LOOKUP_ANSWER_LIMIT = 1024 * 1024;

/** An answer that arrived but cannot be used; its message is its description. */
export class ExitAnswerError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ExitAnswerError';
  }
}

/** An answer whose body is not JSON. */
export class InvalidJsonAnswer extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'InvalidJsonAnswer';
  }
}

// ---- reading one answer ----------------------------------------------------------

const COORDINATE_TEXT = /^[+-]?\d+(?:\.\d+)?$/;

function coordinate(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && COORDINATE_TEXT.test(value.trim())) return Number(value.trim());
  return Number.NaN;
}

function timeZoneOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) {
    const id = (value as { id?: unknown }).id;
    if (typeof id === 'string') return id;
  }
  return '';
}

function acceptedTimeZone(name: string): boolean {
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

function canonicalTag(tag: string): string | null {
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? null;
  } catch {
    return null;
  }
}

/** The listed tags, canonical and without repeats; else the country's likely language with and without it. */
function languagesOf(listed: unknown, country: string): string[] {
  const tags: string[] = [];
  if (typeof listed === 'string') {
    for (const part of listed.split(',')) {
      const tag = canonicalTag(part.trim());
      if (tag !== null && !tags.includes(tag)) tags.push(tag);
    }
  }
  if (tags.length > 0) return tags;
  try {
    const language = new Intl.Locale(`und-${country}`).maximize().language;
    if (language && language !== 'und') {
      const derived = Intl.getCanonicalLocales([`${language}-${country}`, language]);
      if (derived.length > 0) return derived;
    }
  } catch {
    // falls through to the failure below
  }
  throw new ExitAnswerError('无法生成地区语言');
}

/** Reads one service's answer by the common rule; fails with an ExitAnswerError. */
export function readExitAnswer(answer: unknown, provider: string, now: Date = new Date()): ExitIpResult {
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) {
    throw new ExitAnswerError('服务返回失败结果');
  }
  const record = answer as Record<string, unknown>;
  if (record.error || record.success === false) throw new ExitAnswerError('服务返回失败结果');

  const ip = typeof record.ip === 'string' ? record.ip.trim() : '';
  const country = typeof record.country_code === 'string' ? record.country_code : '';
  const timezone = timeZoneOf(record.timezone);
  const latitude = coordinate(record.latitude);
  const longitude = coordinate(record.longitude);
  const missing: string[] = [];
  if (!ip) missing.push('IP');
  if (!/^[A-Z]{2}$/.test(country)) missing.push('国家代码');
  if (!timezone) missing.push('时区');
  if (!Number.isFinite(latitude) || Math.abs(latitude) > 90) missing.push('纬度');
  if (!Number.isFinite(longitude) || Math.abs(longitude) > 180) missing.push('经度');
  if (missing.length > 0) throw new ExitAnswerError(`缺少或无效字段：${missing.join('、')}`);
  if (!acceptedTimeZone(timezone)) throw new ExitAnswerError('时区格式无效');

  return {
    ip,
    country,
    city: typeof record.city === 'string' ? record.city : '',
    languages: languagesOf(record.languages, country),
    timezone,
    latitude,
    longitude,
    provider,
    detectedAt: now.toISOString(),
  };
}

// ---- describing a failure ---------------------------------------------------------

const HTTP_STATUS = /\b([45]\d\d)\b/;
const TIMED_OUT = /timeout|timed out|abort/i;

/**
 * What one service's failure is called in the combined message. An answer
 * that failed to parse as JSON is that, whatever digits the parser's message
 * holds ("… at position 452" is no HTTP status). A shell command's error
 * record has no text: it reads as a network or proxy failure.
 */
export function describeLookupFailure(failure: unknown): string {
  if (failure instanceof ExitAnswerError) return failure.message;
  if (failure instanceof InvalidJsonAnswer || failure instanceof SyntaxError) return '返回内容不是有效 JSON';
  const text = failure instanceof Error ? `${failure.name} ${failure.message}` : typeof failure === 'string' ? failure : '';
  const status = HTTP_STATUS.exec(text)?.[1];
  if (status === '429') return '请求次数超限（HTTP 429）';
  if (status !== undefined) return `HTTP ${status}`;
  if (TIMED_OUT.test(text)) return '请求超时';
  return '网络或代理连接失败';
}

// ---- the check ------------------------------------------------------------------------

/**
 * Asks each address in order and returns the first valid answer; when all
 * fail, fails with `prefix` + "。检测详情：" and one "<host>：<description>"
 * per address, joined with "；".
 */
export async function checkExitIp(
  fetchStep: FetchStep,
  prefix: string,
  addresses: readonly string[] = LOOKUP_ADDRESSES,
  now: () => Date = () => new Date(),
): Promise<ExitIpResult> {
  const entries: string[] = [];
  for (const address of addresses) {
    const host = new URL(address).hostname;
    try {
      return readExitAnswer(await fetchStep(address), host, now());
    } catch (failure) {
      entries.push(`${host}：${describeLookupFailure(failure)}`);
    }
  }
  throw new Error(`${prefix}。检测详情：${entries.join('；')}`);
}

/** One lookup from the page itself: 10 s, no cookies, no cache, at most 1 MiB. */
export async function fetchDirect(address: string): Promise<unknown> {
  const body = await (await download(address, LOOKUP_ANSWER_LIMIT, timeoutSignal(LOOKUP_LIMIT_MS))).text();
  try {
    return JSON.parse(body) as unknown;
  } catch (error) {
    throw new InvalidJsonAnswer(error instanceof Error ? error.message : String(error));
  }
}

/** One lookup made by the shell through `connection` (its own 10 s limit). */
export function fetchThrough(connection: ConnectionConfig): FetchStep {
  return (address) => invoke('lookup_proxy_exit', { connection, provider: address });
}

/** The exit of this device's own network. */
export function checkDirectExitIp(): Promise<ExitIpResult> {
  return checkExitIp(fetchDirect, DIRECT_PREFIX);
}

/** The exit of a proxy, each lookup made by the shell through it. */
export function checkExitIpThrough(connection: ConnectionConfig): Promise<ExitIpResult> {
  return checkExitIp(fetchThrough(connection), PROXIED_PREFIX);
}
