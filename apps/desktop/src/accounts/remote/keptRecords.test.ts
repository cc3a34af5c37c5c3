// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { keepEqual, sameRecord, unlessSame } from './keptRecords';

const record = (id: string, name = id) => ({ id, name, tags: [name], nested: { at: 1 } });

describe('records read again', () => {
  const kept = [record('a'), record('b'), record('c')];
  const byId = new Map(kept.map((each) => [each.id, each]));
  it.each([
    { name: 'the same records read again', fresh: [record('a'), record('b'), record('c')], same: true, keptAt: [0, 1, 2] },
    { name: 'one renamed', fresh: [record('a'), record('b', 'B'), record('c')], same: false, keptAt: [0, -1, 2] },
    { name: 'reordered', fresh: [record('c'), record('a'), record('b')], same: false, keptAt: [2, 0, 1] },
    { name: 'one gone', fresh: [record('a'), record('c')], same: false, keptAt: [0, 2] },
    { name: 'one new', fresh: [record('a'), record('b'), record('c'), record('d')], same: false, keptAt: [0, 1, 2, -1] },
  ])('$name', ({ fresh, same, keptAt }) => {
    const merged = unlessSame(kept, keepEqual(byId, fresh));
    expect(merged === kept).toBe(same);
    expect(merged).toEqual(fresh);
    expect(merged.map((each) => kept.indexOf(each))).toEqual(keptAt);
  });

  it.each([
    [{ a: 1, b: [1, { c: null }] }, { b: [1, { c: null }], a: 1 }, true],
    [{ a: [1, 2] }, { a: [2, 1] }, false],
    [{ a: { b: 1 } }, { a: { b: '1' } }, false],
    [{ a: [] }, { a: {} }, false],
    [{ a: 1 }, { a: 1, b: null }, false],
    [{ a: null }, { a: {} }, false],
    [{ a: 1, b: undefined }, { a: 1 }, true],
  ])('%j and %j are the same record: %s', (a, b, same) => {
    expect(sameRecord(a, b)).toBe(same);
  });
});
