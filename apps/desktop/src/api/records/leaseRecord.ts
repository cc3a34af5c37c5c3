// A lease as the service hands it out, and the fencing-token check every
// answer that names a lease passes before anything uses it.

/**
 * The service's lease record. Every field the service sends is kept (and sent
 * back with heartbeat, running and release); these are the ones read here.
 */
export interface LeaseRecord {
  accountId: string;
  leaseId: string;
  sessionId: string;
  deviceId: string;
  /** Grows with every new lease of the account; always a safe integer here. */
  fencingToken: number;
  state?: string;
  userDataMode?: 'persistent' | 'ephemeral' | string;
  userDataRevision?: number;
  fingerprintSeed?: string | null;
  /** ISO 8601. */
  expiresAt?: string;
  [field: string]: unknown;
}

/**
 * Fencing tokens are unsigned 64-bit integers, but a page reads JSON numbers
 * as doubles: beyond 2^53 a token rounds (2^53 + 1 reads as 2^53), and the
 * rounded value could name another lease. Only safe integers are accepted.
 */
export const FENCING_TOKEN_MESSAGE = '服务返回的租约令牌超出本机可处理的范围，无法启动浏览器';

export function isFencingToken(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

/** A full lease record from the service (acquire, resume); fails on an unusable fencing token. */
export function readLeaseRecord(answer: unknown, accountId: string): LeaseRecord {
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) {
    throw new Error('服务返回的租约无效');
  }
  const record = answer as Record<string, unknown>;
  if (!isFencingToken(record.fencingToken)) throw new Error(FENCING_TOKEN_MESSAGE);
  return { ...record, accountId: typeof record.accountId === 'string' ? record.accountId : accountId } as LeaseRecord;
}

/**
 * The fields of a heartbeat or running answer, to be laid over a stored
 * record. An answer whose fencing token is unusable is refused.
 */
export function readLeaseAnswer(answer: unknown): Partial<LeaseRecord> {
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) return {};
  const record = answer as Record<string, unknown>;
  if ('fencingToken' in record && !isFencingToken(record.fencingToken)) throw new Error(FENCING_TOKEN_MESSAGE);
  return record as Partial<LeaseRecord>;
}
