// Where a dragged group lands: the drop position over a row and the move it
// asks for, or nothing when the move would change nothing or is not allowed.
import { findGroup, siblingsOf, subtreeIds, type Group } from './groupTree';

export type DropPosition = 'before' | 'after' | 'inside';

const EDGE_SHARE = 0.18;

/** "before" in the top 18 % of the row, "after" in the bottom 18 %, else "inside". */
export function dropPosition(pointerY: number, rowTop: number, rowHeight: number): DropPosition {
  const offset = pointerY - rowTop;
  if (offset < rowHeight * EDGE_SHARE) return 'before';
  if (offset > rowHeight * (1 - EDGE_SHARE)) return 'after';
  return 'inside';
}

/** A row is a target unless it is the dragged group or lies below it. */
export function isValidTarget(groups: readonly Group[], draggedId: string, targetId: string): boolean {
  const dragged = findGroup(groups, draggedId);
  return dragged !== null && !subtreeIds(dragged).has(targetId);
}

export interface GroupMove {
  parentGroupId: string | null;
  sortOrder: number;
}

function parentAndIndex(groups: readonly Group[], id: string): { parentGroupId: string | null; index: number } | null {
  const group = findGroup(groups, id);
  if (!group) return null;
  const index = siblingsOf(groups, group.parentGroupId).findIndex((sibling) => sibling.id === id);
  return { parentGroupId: group.parentGroupId, index };
}

/** The move unless it leaves parent and index unchanged. */
function changed(groups: readonly Group[], draggedId: string, move: GroupMove): GroupMove | null {
  const now = parentAndIndex(groups, draggedId);
  if (!now) return null;
  return now.parentGroupId === move.parentGroupId && now.index === move.sortOrder ? null : move;
}

/**
 * The move a drop asks for: "inside" puts the group at the end of the target's
 * children, "before"/"after" next to the target among its siblings (the index
 * counted without the dragged group). Null for an invalid target or a move
 * that changes nothing.
 */
export function dropMove(groups: readonly Group[], draggedId: string, targetId: string, position: DropPosition): GroupMove | null {
  if (!isValidTarget(groups, draggedId, targetId)) return null;
  const target = findGroup(groups, targetId);
  if (!target) return null;
  if (position === 'inside') {
    const count = target.children.filter((child) => child.id !== draggedId).length;
    return changed(groups, draggedId, { parentGroupId: target.id, sortOrder: count });
  }
  const siblings = siblingsOf(groups, target.parentGroupId).filter((sibling) => sibling.id !== draggedId);
  const targetIndex = siblings.findIndex((sibling) => sibling.id === targetId);
  const sortOrder = position === 'before' ? targetIndex : targetIndex + 1;
  return changed(groups, draggedId, { parentGroupId: target.parentGroupId, sortOrder });
}

/** The root drop zone: the end of the top level. */
export function rootDropMove(groups: readonly Group[], draggedId: string): GroupMove | null {
  const count = groups.filter((group) => group.id !== draggedId).length;
  return changed(groups, draggedId, { parentGroupId: null, sortOrder: count });
}

/** Alt+ArrowUp / Alt+ArrowDown: one place up or down among the siblings, within bounds. */
export function keyboardMove(groups: readonly Group[], groupId: string, step: -1 | 1): GroupMove | null {
  const now = parentAndIndex(groups, groupId);
  if (!now) return null;
  const count = siblingsOf(groups, now.parentGroupId).length;
  const index = now.index + step;
  if (index < 0 || index >= count) return null;
  return { parentGroupId: now.parentGroupId, sortOrder: index };
}
