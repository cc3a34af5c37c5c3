// The select control's rules that need no page: where its menu goes, which
// options a search finds, where the arrow keys move.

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

/**
 * Places the menu at a fixed position next to the trigger: below it unless
 * the room below is under 240 pixels and the room above is larger; as wide as
 * the trigger (at least 250 when searchable, at most the window less 24),
 * 12 pixels inside the window's left and right edges, 5 pixels from the
 * trigger, and at most 320 (searchable) or 240 pixels high, at most the room
 * on its side, at least 80.
 */
export function placeMenu(trigger: Box, viewport: Viewport, searchable: boolean): MenuPlacement {
  const roomBelow = viewport.height - trigger.bottom - EDGE;
  const roomAbove = trigger.top - EDGE;
  const upward = roomBelow < MIN_ROOM_BELOW && roomAbove > roomBelow;
  const width = Math.min(Math.max(trigger.width, searchable ? SEARCHABLE_MIN_WIDTH : 0), viewport.width - 2 * EDGE);
  const left = Math.max(EDGE, Math.min(trigger.left, viewport.width - EDGE - width));
  const maxHeight = Math.max(MIN_HEIGHT, Math.min(searchable ? 320 : 240, upward ? roomAbove : roomBelow));
  return upward
    ? { upward, bottom: viewport.height - trigger.top + GAP, left, width, maxHeight }
    : { upward, top: trigger.bottom + GAP, left, width, maxHeight };
}

export interface SearchableOption {
  value: string | number;
  label: string;
  group?: string;
  description?: string;
}

/** The options whose label, value, group and description, joined by spaces, hold the trimmed search, ignoring case. */
export function filterOptions<T extends SearchableOption>(options: readonly T[], search: string): T[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...options];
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
