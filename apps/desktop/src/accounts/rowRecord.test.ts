// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { Account } from '../api/records/accountRecord';
import { rowRecord } from './rowRecord';

const me = { type: 'member', displayName: '甲', email: 'a@example.com' };
const record = (state: Account['state'], occupiedBy: Account['occupiedBy'] = null) => ({ id: 'acc-1', state, occupiedBy }) as Account;
const free = { state: 'available', occupiedBy: null };

describe('rowRecord', () => {
  it.each([
    ['in use, read before the undone start told its failure', record('in_use', me), 100, 200, free],
    ['in use, read as the failure was told', record('in_use', me), 200, 200, free],
    ['in use without a known occupant, read before', record('in_use'), 100, 200, free],
    ['in use, read after the failure was told', record('in_use', me), 300, 200, null],
    ['in use, no undone start', record('in_use', me), 100, undefined, null],
    ['in use by a cloud agent, read before', record('in_use', { type: 'cloud_agent' }), 100, 200, null],
    ['in use by a remote agent, read before', record('in_use', { type: 'remote_agent' }), 100, 200, null],
    ['recovering, read before', record('recovering', me), 100, 200, null],
    ['available, read before', record('available'), 100, 200, null],
  ] as const)('%s', (_, account, readAt, undoneAt, shown) => {
    // null: the row shows the record as read.
    expect(rowRecord(account, readAt, undoneAt)).toEqual(shown === null ? account : { ...account, ...shown });
  });
});
