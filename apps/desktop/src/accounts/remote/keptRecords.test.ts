// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { keepUnchanged } from './keptRecords';

const record = (id: string, name = id) => ({ id, name, tags: [name] });

describe('keepUnchanged', () => {
  const kept = [record('a'), record('b'), record('c')];
  it.each([
    { name: 'the same records read again', fresh: [record('a'), record('b'), record('c')], same: true, keptAt: [0, 1, 2] },
    { name: 'one renamed', fresh: [record('a'), record('b', 'B'), record('c')], same: false, keptAt: [0, -1, 2] },
    { name: 'reordered', fresh: [record('c'), record('a'), record('b')], same: false, keptAt: [2, 0, 1] },
    { name: 'one gone', fresh: [record('a'), record('c')], same: false, keptAt: [0, 2] },
    { name: 'one new', fresh: [record('a'), record('b'), record('c'), record('d')], same: false, keptAt: [0, 1, 2, -1] },
  ])('$name', ({ fresh, same, keptAt }) => {
    const merged = keepUnchanged(kept, fresh);
    expect(merged === kept).toBe(same);
    expect(merged).toEqual(fresh);
    expect(merged.map((each) => kept.indexOf(each))).toEqual(keptAt);
  });
});
