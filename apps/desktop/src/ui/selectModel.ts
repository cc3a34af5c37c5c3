// The select control's rules that need no page: where its menu (and any
// other floating panel) goes, which options a search finds, where the arrow
// keys move.

export interface Box {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

export interface Viewport {
  width: number;
  height: number;
}

/** A fixed position: `top` when the menu opens downwards, `bottom` (from the window's bottom edge) upwards. */
export interface MenuPlacement {
  upward: boolean;
  top?: number;
  bottom?: number;
  left: number;
  width: number;
  maxHeight: number;
}

const EDGE = 12;
const GAP = 5;
const MIN_ROOM_BELOW = 240;
const SEARCHABLE_MIN_WIDTH = 250;
const MIN_HEIGHT = 80;

/** What a floating panel asks of its placement. */
export interface PanelSize {
  /** Its width before it is kept inside the window. */
  width: number;
  /** The most height it may take; the panel opens upwards only when less than this (at most 240) fits below. */
  maxHeight: number;
  /** The anchor's edge it lines up with: its left ("start") or its right ("end"). */
  align: 'start' | 'end';
}

/**
 * Places a floating panel (a menu, a popover) at a fixed position next to its
 * anchor: below it unless the room below is under min(240, maxHeight) pixels
 * and the room above is larger; at most the window less 24 wide, 12 pixels
 * inside the window's left and right edges, 5 pixels from the anchor, at most
 * maxHeight and the room on its side high, at least 80.
 */
export function placePanel(anchor: Box, viewport: Viewport, size: PanelSize): MenuPlacement {
  const roomBelow = viewport.height - anchor.bottom - EDGE;
  const roomAbove = anchor.top - EDGE;
  const upward = roomBelow < Math.min(MIN_ROOM_BELOW, size.maxHeight) && roomAbove > roomBelow;
  const width = Math.min(size.width, viewport.width - 2 * EDGE);
  const start = size.align === 'start' ? anchor.left : anchor.left + anchor.width - width;
  const left = Math.max(EDGE, Math.min(start, viewport.width - EDGE - width));
  const maxHeight = Math.max(MIN_HEIGHT, Math.min(size.maxHeight, upward ? roomAbove : roomBelow));
  return upward
    ? { upward, bottom: viewport.height - anchor.top + GAP, left, width, maxHeight }
    : { upward, top: anchor.bottom + GAP, left, width, maxHeight };
}

/**
 * The select control's menu: placed as a panel lined up with the trigger's
 * left edge, as wide as the trigger (at least 250 when searchable) and at
 * most 320 (searchable) or 240 pixels high.
 */
export function selectMenuSize(triggerWidth: number, searchable: boolean): PanelSize {
  return { width: Math.max(triggerWidth, searchable ? SEARCHABLE_MIN_WIDTH : 0), maxHeight: searchable ? 320 : 240, align: 'start' };
}

export interface SearchableOption {
  value: string | number;
  label: string;
  group?: string;
  description?: string;
}

/** The options whose label, value, group and description, joined by spaces, hold the trimmed search, ignoring case. */
export function filterOptions<T extends SearchableOption>(options: readonly T[], search: string): readonly T[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return options;
  return options.filter((option) =>
    [option.label, String(option.value), option.group ?? '', option.description ?? ''].join(' ').toLowerCase().includes(needle),
  );
}

/**
 * The index the arrow keys move to from `from` in `step` direction, wrapping
 * around and skipping disabled options; -1 when every option is disabled.
 * From -1 forwards gives the first enabled option, from the length
 * backwards the last.
 */
export function nextEnabled(options: readonly { disabled?: boolean }[], from: number, step: 1 | -1): number {
  const count = options.length;
  for (let moved = 1; moved <= count; moved += 1) {
    const index = (((from + step * moved) % count) + count) % count;
    if (!options[index].disabled) return index;
  }
  return -1;
}

/** A line of the menu: a group heading, or the option at `index` of the options listed. */
export type MenuRow = { kind: 'group'; key: string; label: string } | { kind: 'option'; key: string; index: number };

/**
 * The menu's lines in order: each option, after a heading when its group
 * differs from the option before it; and the line of each option.
 */
export function menuRows(options: readonly SearchableOption[]): { rows: MenuRow[]; rowOfOption: number[] } {
  const rows: MenuRow[] = [];
  const rowOfOption: number[] = [];
  options.forEach((option, index) => {
    if (option.group && option.group !== options[index - 1]?.group) {
      rows.push({ kind: 'group', key: `group:${String(option.value)}`, label: option.group });
    }
    rowOfOption.push(rows.length);
    rows.push({ kind: 'option', key: `option:${String(option.value)}`, index });
  });
  return { rows, rowOfOption };
}
