import { describe, expect, it } from 'vitest';

import { filterOptions, nextEnabled, placePanel, selectMenuSize } from './selectModel';

const window = { width: 1200, height: 800 };

describe('menu placement', () => {
  it.each([
    {
      case: 'plenty of room below',
      trigger: { top: 100, bottom: 136, left: 300, width: 200 },
      searchable: false,
      placement: { upward: false, top: 141, left: 300, width: 200, maxHeight: 240 },
    },
    {
      case: 'searchable: at least 250 wide, up to 320 high',
      trigger: { top: 100, bottom: 136, left: 300, width: 200 },
      searchable: true,
      placement: { upward: false, top: 141, left: 300, width: 250, maxHeight: 320 },
    },
    {
      case: 'near the bottom: upwards, 5 above the trigger',
      trigger: { top: 700, bottom: 736, left: 300, width: 200 },
      searchable: false,
      placement: { upward: true, bottom: 105, left: 300, width: 200, maxHeight: 240 },
    },
    {
      case: 'room below under 240 but more than above: stays below, clipped to its room',
      trigger: { top: 150, bottom: 600, left: 300, width: 200 },
      searchable: false,
      placement: { upward: false, top: 605, left: 300, width: 200, maxHeight: 188 },
    },
    {
      case: 'room below under 240 and less than above: upwards, clipped to the room',
      trigger: { top: 300, bottom: 600, left: 300, width: 200 },
      searchable: true,
      placement: { upward: true, bottom: 505, left: 300, width: 250, maxHeight: 288 },
    },
    {
      case: 'squeezed: never under 80 high',
      trigger: { top: 40, bottom: 760, left: 300, width: 200 },
      searchable: false,
      placement: { upward: false, top: 765, left: 300, width: 200, maxHeight: 80 },
    },
    {
      case: 'at the right edge: kept 12 inside',
      trigger: { top: 100, bottom: 136, left: 1100, width: 90 },
      searchable: true,
      placement: { upward: false, top: 141, left: 938, width: 250, maxHeight: 320 },
    },
    {
      case: 'left of the window: kept 12 inside',
      trigger: { top: 100, bottom: 136, left: -40, width: 200 },
      searchable: false,
      placement: { upward: false, top: 141, left: 12, width: 200, maxHeight: 240 },
    },
    {
      case: 'wider than the window: the window less 24',
      trigger: { top: 100, bottom: 136, left: 0, width: 1500 },
      searchable: false,
      placement: { upward: false, top: 141, left: 12, width: 1176, maxHeight: 240 },
    },
  ])('$case', ({ trigger, searchable, placement }) => {
    expect(placePanel(trigger, window, selectMenuSize(trigger.width, searchable))).toEqual(placement);
  });

  // A row menu: lined up with its button's right edge, as high as its entries.
  it.each([
    {
      case: 'fits below: stays below even with under 240 left',
      anchor: { top: 560, bottom: 590, left: 1000, width: 30 },
      size: { width: 140, maxHeight: 150, align: 'end' as const },
      placement: { upward: false, top: 595, left: 890, width: 140, maxHeight: 150 },
    },
    {
      case: 'last row: upwards, ending 5 above the button',
      anchor: { top: 740, bottom: 770, left: 1000, width: 30 },
      size: { width: 140, maxHeight: 150, align: 'end' as const },
      placement: { upward: true, bottom: 65, left: 890, width: 140, maxHeight: 150 },
    },
    {
      case: 'button at the left edge: kept 12 inside',
      anchor: { top: 100, bottom: 130, left: 20, width: 30 },
      size: { width: 140, maxHeight: 150, align: 'end' as const },
      placement: { upward: false, top: 135, left: 12, width: 140, maxHeight: 150 },
    },
  ])('$case', ({ anchor, size, placement }) => {
    expect(placePanel(anchor, window, size)).toEqual(placement);
  });
});

const options = [
  { value: 'tiktok', label: 'TikTok', group: '短视频', description: '海外短视频' },
  { value: 'douyin', label: '抖音', group: '短视频' },
  { value: 'x', label: 'X', group: '社交', description: 'Formerly Twitter' },
  { value: 42, label: '数字值' },
];

describe('search', () => {
  it.each([
    { search: '', found: ['tiktok', 'douyin', 'x', 42] },
    { search: '   ', found: ['tiktok', 'douyin', 'x', 42] },
    { search: ' tik ', found: ['tiktok'] },
    { search: 'TWITTER', found: ['x'] },
    { search: '社交', found: ['x'] },
    { search: '短视频', found: ['tiktok', 'douyin'] },
    { search: '42', found: [42] },
    { search: 'tiktok 短视频', found: ['tiktok'] },
    { search: '微博', found: [] },
  ])("'$search' finds $found", ({ search, found }) => {
    expect(filterOptions(options, search).map((option) => option.value)).toEqual(found);
  });
});

describe('arrow keys', () => {
  const list = [{ disabled: true }, {}, { disabled: true }, {}, { disabled: true }];
  it.each([
    { from: -1, step: 1 as const, to: 1 },
    { from: 1, step: 1 as const, to: 3 },
    { from: 3, step: 1 as const, to: 1 },
    { from: 5, step: -1 as const, to: 3 },
    { from: 1, step: -1 as const, to: 3 },
  ])('from $from by $step reaches $to', ({ from, step, to }) => {
    expect(nextEnabled(list, from, step)).toBe(to);
  });

  it('finds nothing when every option is disabled', () => {
    expect(nextEnabled([{ disabled: true }, { disabled: true }], -1, 1)).toBe(-1);
    expect(nextEnabled([], -1, 1)).toBe(-1);
  });
});
