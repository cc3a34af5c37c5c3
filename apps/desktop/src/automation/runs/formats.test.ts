// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { fullDateTime, stepDuration } from './formats';

const at = (ms: number) => new Date(Date.UTC(2026, 0, 2, 3, 4, 5) + ms).toISOString();

describe('stepDuration', () => {
  it.each([
    ['below a second', { state: 'finished', startedAt: at(0), endedAt: at(999) }, '999 毫秒'],
    ['zero', { state: 'finished', startedAt: at(0), endedAt: at(0) }, '0 毫秒'],
    ['one and a half seconds', { state: 'finished', startedAt: at(0), endedAt: at(1500) }, '1.5 秒'],
    ['just under a minute', { state: 'finished', startedAt: at(0), endedAt: at(59_960) }, '59.9 秒'],
    ['a minute and a second', { state: 'failed', startedAt: at(0), endedAt: at(61_000) }, '1 分 1 秒'],
    ['an hour and more', { state: 'finished', startedAt: at(0), endedAt: at(3_725_400) }, '62 分 5 秒'],
    ['still running', { state: 'started', startedAt: at(0), endedAt: null }, '进行中'],
    ['no end and not running', { state: 'unknown', startedAt: at(0) }, '—'],
    ['end before start', { state: 'finished', startedAt: at(5000), endedAt: at(0) }, '—'],
    ['no start', { state: 'finished', endedAt: at(0) }, '—'],
    ['unreadable end', { state: 'finished', startedAt: at(0), endedAt: 'later' }, '—'],
  ])('%s', (_, step, expected) => {
    expect(stepDuration(step)).toBe(expected);
  });
});

describe('dates', () => {
  it.each([undefined, null, '', 'not a date'])('%s shows a dash', (value) => {
    expect(fullDateTime(value)).toBe('—');
  });

  it('full form runs from the year to the second', () => {
    expect(fullDateTime(at(0))).toMatch(/^2026\/01\/0[12] \d{2}:04:05$/);
  });
});
