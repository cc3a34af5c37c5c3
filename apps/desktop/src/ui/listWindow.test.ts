import { describe, expect, it } from 'vitest';

import { drawnItems, drawnRuns, OVERSCAN_ROWS } from './listWindow';

describe('drawn rows of a long list', () => {
  // 2,000 rows of 37 px, a view of 296 px (8 rows).
  it.each([
    { name: 'at the top', count: 2000, scrollTop: 0, keep: null, runs: [[0, 8 + OVERSCAN_ROWS]] },
    { name: 'half a row down', count: 2000, scrollTop: 18, keep: null, runs: [[0, 9 + OVERSCAN_ROWS]] },
    { name: 'in the middle', count: 2000, scrollTop: 37_000, keep: null, runs: [[992, 1016]] },
    { name: 'scrolled past the end (a search shortened the list)', count: 300, scrollTop: 37_000, keep: null, runs: [[284, 300]] },
    { name: 'shorter than the view', count: 5, scrollTop: 0, keep: null, runs: [[0, 5]] },
    { name: 'empty', count: 0, scrollTop: 0, keep: null, runs: [] },
    {
      name: 'the kept row above the view',
      count: 2000,
      scrollTop: 37_000,
      keep: 0,
      runs: [
        [0, 1],
        [992, 1016],
      ],
    },
    {
      name: 'the kept row below the view',
      count: 2000,
      scrollTop: 37_000,
      keep: 1999,
      runs: [
        [992, 1016],
        [1999, 2000],
      ],
    },
    { name: 'the kept row next to the view', count: 2000, scrollTop: 37_000, keep: 991, runs: [[991, 1016]] },
    { name: 'the kept row in the view', count: 2000, scrollTop: 37_000, keep: 1000, runs: [[992, 1016]] },
    { name: 'a kept row the list no longer has', count: 300, scrollTop: 0, keep: 1999, runs: [[0, 16]] },
  ])('$name', ({ count, scrollTop, keep, runs }) => {
    expect(drawnRuns(count, 37, scrollTop, 296, keep).map(({ from, to }) => [from, to])).toEqual(runs);
  });

  it('stands blanks for the rows left out, the whole list accounted for', () => {
    const items = drawnItems(
      [
        { from: 0, to: 1 },
        { from: 992, to: 995 },
      ],
      2000,
    );
    expect(items).toEqual([
      { kind: 'row', index: 0 },
      { kind: 'blank', at: 1, rows: 991 },
      { kind: 'row', index: 992 },
      { kind: 'row', index: 993 },
      { kind: 'row', index: 994 },
      { kind: 'blank', at: 995, rows: 1005 },
    ]);
    expect(drawnItems([{ from: 0, to: 3 }], 3)).toEqual([0, 1, 2].map((index) => ({ kind: 'row', index })));
  });
});
