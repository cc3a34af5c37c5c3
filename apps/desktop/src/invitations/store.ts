// Invitations remembered by this browser: the one waiting for sign-in (local
// storage, 7 days from its last offer), the one handled in this session, and
// the e-mail verification under way (session storage).
import { PAGE_EVENTS, raisePageEvent, STORAGE_KEYS } from '../foundation/storage';
import { pageTimers } from '../foundation/timers';
import { parseInvitationToken } from './token';

const PENDING_LIFE_MS = 7 * 24 * 60 * 60 * 1000;

export interface VerificationRecord {
  token: string;
  email: string;
  expiresAt: string;
}

function readJson(storage: Storage, key: string): unknown {
  try {
    return JSON.parse(storage.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

/** Stores a pending invitation when `text` holds a token, and announces it. */
export function offerInvitation(text: string, now = pageTimers.now()): void {
  const token = parseInvitationToken(text);
  if (!token) return;
  localStorage.setItem(STORAGE_KEYS.pendingInvitation, JSON.stringify({ token, expires: now + PENDING_LIFE_MS }));
  raisePageEvent(PAGE_EVENTS.invitation, token);
}

/** The pending invitation's token while it has not expired; otherwise the key goes and "" is returned. */
export function readPendingInvitation(now = pageTimers.now()): string {
  const record = readJson(localStorage, STORAGE_KEYS.pendingInvitation) as { token?: unknown; expires?: unknown } | null;
  const token = typeof record?.token === 'string' ? parseInvitationToken(record.token) : '';
  if (token && typeof record?.expires === 'number' && record.expires > now) return token;
  localStorage.removeItem(STORAGE_KEYS.pendingInvitation);
  return '';
}

/** Remembers `token` as handled in this session and forgets the pending invitation. */
export function markInvitationHandled(token: string = readPendingInvitation()): void {
  if (token) sessionStorage.setItem(STORAGE_KEYS.handledInvitation, token);
  localStorage.removeItem(STORAGE_KEYS.pendingInvitation);
}

export function handledInvitation(): string {
  return sessionStorage.getItem(STORAGE_KEYS.handledInvitation) ?? '';
}

/** The verification record while its "expiresAt" lies in the future. */
export function readVerification(now = pageTimers.now()): VerificationRecord | null {
  const record = readJson(sessionStorage, STORAGE_KEYS.invitationVerification) as Partial<VerificationRecord> | null;
  if (!record || typeof record.token !== 'string' || typeof record.email !== 'string') return null;
  if (typeof record.expiresAt !== 'string' || !(Date.parse(record.expiresAt) > now)) return null;
  return { token: record.token, email: record.email, expiresAt: record.expiresAt };
}

export function saveVerification(record: VerificationRecord): void {
  sessionStorage.setItem(STORAGE_KEYS.invitationVerification, JSON.stringify(record));
}

export function dropVerification(): void {
  sessionStorage.removeItem(STORAGE_KEYS.invitationVerification);
}
