// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { AutomationRun } from '../../automation-engine';
import {
  applicableScripts,
  editedScheduledAt,
  heldVersion,
  isoFromField,
  localFieldValue,
  needsThisComputer,
  newestFirst,
  scheduleFieldExample,
  scheduleFieldReadable,
  scheduleHasPassed,
} from './taskRules';

describe('account automation rules', () => {
  it("offers universal scripts and those of the account's platform in any case", () => {
    const scripts = [
      { id: 'a', platform: '通用' },
      { id: 'b', platform: 'tiktok' },
      { id: 'c', platform: 'Shopify' },
      { id: 'd', platform: 'TikTok Shop' },
    ];
    expect(applicableScripts(scripts, 'TikTok').map((script) => script.id)).toEqual(['a', 'b']);
  });

  it.each([
    ['the held version when listed', [{ version: 3 }, { version: 2 }], 2, 2],
    ['the first listed when the held one is gone', [{ version: 5, sourceVersion: 2 }, { version: 4 }], 9, 5],
    ['the first listed for no held version', [{ version: 5 }], 0, 5],
    ['0 without versions', [], 4, 0],
  ])('a fixed policy holds %s', (_, versions, held, expected) => {
    expect(heldVersion(versions, held)).toBe(expected);
  });

  it('runs a graph with a takeover node only on this computer', () => {
    const node = (type: string) => ({ id: type, type, version: 1, config: {}, next: {} });
    expect(needsThisComputer({ schemaVersion: 1, entry: 'a', nodes: [node('browser.click'), node('human.takeover')] })).toBe(true);
    expect(needsThisComputer({ schemaVersion: 1, entry: 'a', nodes: [node('browser.click')] })).toBe(false);
    expect(needsThisComputer(undefined)).toBe(false);
  });

  it("shows a stored time in local minutes and sends the field's local time as ISO-8601", () => {
    const stored = new Date(2026, 11, 20, 9, 30, 45).toISOString();
    expect(localFieldValue(stored)).toBe('2026/12/20 09:30');
    expect(isoFromField('2026/12/20 09:30')).toBe(new Date(2026, 11, 20, 9, 30).toISOString());
    expect([localFieldValue(null), localFieldValue('not a time'), isoFromField('')]).toEqual(['', '', undefined]);
  });

  it.each([
    ['an untouched field sends the stored time', '2026-12-20T01:30:45.000Z', false, '2026/12/20 09:30', '2026-12-20T01:30:45.000Z'],
    ['an untouched field without a time sends null', undefined, false, '', null],
    ['a cleared field sends null', '2026-12-20T01:30:45.000Z', true, '', null],
    ['a changed field sends its time', null, true, '2026/12/21 08:00', new Date(2026, 11, 21, 8, 0).toISOString()],
  ])('an edit: %s', (_, stored, touched, field, expected) => {
    expect(editedScheduledAt(stored, touched, field)).toBe(expected);
  });

  it.each([
    ["the front end's date format", '2026/12/15 02:18', new Date(2026, 11, 15, 2, 18).toISOString()],
    ['one-digit month, day and hour', '2026/1/5 2:18', new Date(2026, 0, 5, 2, 18).toISOString()],
    ['spaces around it', '  2026/12/15   02:18 ', new Date(2026, 11, 15, 2, 18).toISOString()],
    ["the browser control's form", '2026-12-15T02:18', undefined],
    ['the US order', '12/15/2026, 02:18', undefined],
    ['a day the month does not have', '2026/02/30 10:00', undefined],
    ['hour 24', '2026/12/15 24:00', undefined],
    ['no time', '2026/12/15', undefined],
  ])('the time field reads %s', (_, field, iso) => {
    expect(isoFromField(field)).toBe(iso);
    expect(scheduleFieldReadable(field)).toBe(iso !== undefined);
  });

  it('lists runs newest first, undated ones last', () => {
    const run = (id: string, createdAt?: string) => ({ id, createdAt }) as AutomationRun;
    const sorted = newestFirst([run('old', '2026-12-01T00:00:00Z'), run('none'), run('new', '2026-12-02T00:00:00Z')]);
    expect(sorted.map((entry) => entry.id)).toEqual(['new', 'old', 'none']);
  });

  it.each([
    ['within an hour', new Date(2026, 11, 15, 11, 57), '2026/12/15 12:00'],
    ['on the hour', new Date(2026, 11, 15, 12, 0), '2026/12/15 13:00'],
    ['late in the day', new Date(2026, 11, 31, 23, 30), '2027/01/01 00:00'],
  ])("the field's example is the next whole hour: %s", (_, now, example) => {
    expect(scheduleFieldExample(now.getTime())).toBe(example);
    expect(isoFromField(example)! > now.toISOString()).toBe(true);
  });

  it.each([
    ['an earlier time', '2026/12/15 02:18', true],
    ['this very minute', '2026/12/15 11:57', true],
    ['a later time', '2026/12/15 11:58', false],
    ['no time', '', false],
    ['a half-typed time', '2026/12/15', false],
  ])('a scheduled time that has passed: %s', (_, field, passed) => {
    expect(scheduleHasPassed(field, new Date(2026, 11, 15, 11, 57, 30).getTime())).toBe(passed);
  });
});
