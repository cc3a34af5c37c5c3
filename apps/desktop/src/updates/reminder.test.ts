// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { dismissal, parseReminder, shouldRemind, type ReminderRecord } from './reminder';

const HOUR = 3_600_000;
const NOW = 1_800_000_000_000;

describe('reminder rule', () => {
  const later = (version: string, remindAt: number): ReminderRecord => ({ version, skipped: false, remindAt });
  const skipped = (version: string): ReminderRecord => ({ version, skipped: true, remindAt: 0 });

  it.each<[string, 'normal' | 'important', ReminderRecord | null, boolean]>([
    ['no record', 'normal', null, true],
    ['a record of another version', 'normal', skipped('1.0.0'), true],
    ['a skipped normal release', 'normal', skipped('1.1.0'), false],
    ['an important release skipped earlier', 'important', skipped('1.1.0'), true],
    ['before the time of "稍后"', 'normal', later('1.1.0', NOW + 1), false],
    ['at the time of "稍后"', 'normal', later('1.1.0', NOW), true],
    ['an important release before its time', 'important', later('1.1.0', NOW + 1), false],
  ])('%s', (_, level, record, shown) => {
    expect(shouldRemind('1.1.0', level, record, NOW)).toBe(shown);
  });

  it.each([
    [null],
    ['not json'],
    ['"1.1.0"'],
    ['{"version":"1.1.0","skipped":true}'],
    ['{"version":"1.1.0","skipped":"yes","remindAt":0}'],
    ['{"version":110,"skipped":true,"remindAt":0}'],
  ])('reads %s as no record', (text) => {
    expect(parseReminder(text)).toBeNull();
  });

  it('"稍后" waits 24 hours for a normal release and 4 for an important one; a skip has no time', () => {
    expect(dismissal('1.1.0', 'normal', false, NOW)).toEqual({ version: '1.1.0', skipped: false, remindAt: NOW + 24 * HOUR });
    expect(dismissal('1.1.0', 'important', false, NOW)).toEqual({ version: '1.1.0', skipped: false, remindAt: NOW + 4 * HOUR });
    expect(dismissal('1.1.0', 'normal', true, NOW)).toEqual({ version: '1.1.0', skipped: true, remindAt: 0 });
  });
});
