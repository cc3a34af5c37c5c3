import { afterEach, describe, expect, it } from 'vitest';

import { PAGE_EVENTS, STORAGE_KEYS } from '../foundation/storage';
import { markInvitationHandled, offerInvitation, readPendingInvitation, readVerification } from './store';

const TOKEN = 't'.repeat(40);
const DAY = 24 * 60 * 60 * 1000;

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('pending invitation', () => {
  it.each([
    { name: 'within 7 days', age: 7 * DAY - 1, token: TOKEN },
    { name: '7 days and 1 ms', age: 7 * DAY + 1, token: '' },
  ])('$name', ({ age, token }) => {
    offerInvitation(TOKEN, 0);
    expect(readPendingInvitation(age)).toBe(token);
    expect(localStorage.getItem(STORAGE_KEYS.pendingInvitation) !== null).toBe(token !== '');
  });

  it.each(['not json', JSON.stringify({ token: 'short', expires: 1e15 }), JSON.stringify({ token: TOKEN })])(
    'an unreadable record %s is removed',
    (stored) => {
      localStorage.setItem(STORAGE_KEYS.pendingInvitation, stored);
      expect(readPendingInvitation(0)).toBe('');
      expect(localStorage.getItem(STORAGE_KEYS.pendingInvitation)).toBeNull();
    },
  );

  it('each offer restarts the 7 days and announces the token', () => {
    const heard: string[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent<string>).detail);
    window.addEventListener(PAGE_EVENTS.invitation, listener);
    offerInvitation(TOKEN, 0);
    offerInvitation(`https://x.example/invite#token=${TOKEN}`, 5 * DAY);
    offerInvitation('K7MP9-XQ2RH', 6 * DAY);
    window.removeEventListener(PAGE_EVENTS.invitation, listener);
    expect(heard).toEqual([TOKEN, TOKEN]);
    expect(readPendingInvitation(11 * DAY)).toBe(TOKEN);
  });

  it('handling remembers the token for the session and forgets the pending one', () => {
    offerInvitation(TOKEN, Date.now());
    markInvitationHandled();
    expect(sessionStorage.getItem(STORAGE_KEYS.handledInvitation)).toBe(TOKEN);
    expect(localStorage.getItem(STORAGE_KEYS.pendingInvitation)).toBeNull();
  });
});

describe('verification record', () => {
  it.each([
    { expiresAt: '2026-12-13T10:00:01Z', present: true },
    { expiresAt: '2026-12-13T10:00:00Z', present: false },
    { expiresAt: 'soon', present: false },
  ])('expiring $expiresAt', ({ expiresAt, present }) => {
    sessionStorage.setItem(STORAGE_KEYS.invitationVerification, JSON.stringify({ token: 'v', email: 'a@b.c', expiresAt }));
    expect(readVerification(Date.parse('2026-12-13T10:00:00Z')) !== null).toBe(present);
  });
});
