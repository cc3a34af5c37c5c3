// The organisation's group tree as the service returns it, and the rules that
// read and reshape it without a page: walking it, paths, descendants and the
// optimistic move applied to the cached tree.

import type { Group } from '../api/records/groupRecord';

export type { Group };

/** The tree selection: all accounts (null), "ungrouped", or a group id. */
export type TreeSelection = string | null;

export const UNGROUPED = 'ungrouped';

export interface FlatGroup {
  group: Group;
  depth: number;
  /** Names from the top joined with " / ". */
  path: string;
}

/** Every group depth first, with its depth and path. */
export function flattenGroups(groups: readonly Group[], depth = 0, prefix = ''): FlatGroup[] {
  const flat: FlatGroup[] = [];
  for (const group of groups) {
    const path = prefix ? `${prefix} / ${group.name}` : group.name;
    flat.push({ group, depth, path });
    flat.push(...flattenGroups(group.children, depth + 1, path));
  }
  return flat;
}

export function findGroup(groups: readonly Group[], id: string): Group | null {
  for (const group of groups) {
    if (group.id === id) return group;
    const found = findGroup(group.children, id);
    if (found) return found;
  }
  return null;
}

/** The ids of the group and everything below it. */
export function subtreeIds(group: Group): Set<string> {
  const ids = new Set<string>([group.id]);
  for (const child of group.children) for (const id of subtreeIds(child)) ids.add(id);
  return ids;
}

/** The sibling list a group sits in (the top level for parent null). */
export function siblingsOf(groups: readonly Group[], parentGroupId: string | null): readonly Group[] {
  if (parentGroupId === null) return groups;
  return findGroup(groups, parentGroupId)?.children ?? [];
}

function withoutGroup(groups: readonly Group[], id: string): { rest: Group[]; removed: Group | null } {
  let removed: Group | null = null;
  const rest: Group[] = [];
  for (const group of groups) {
    if (group.id === id) {
      removed = group;
      continue;
    }
    const inner = withoutGroup(group.children, id);
    if (inner.removed) removed = inner.removed;
    rest.push(inner.removed ? { ...group, children: inner.rest } : group);
  }
  return { rest, removed };
}

function insertInto(groups: Group[], moved: Group, parentGroupId: string | null, sortOrder: number): Group[] {
  const place = (siblings: Group[]) => {
    const index = Math.max(0, Math.min(sortOrder, siblings.length));
    const next = [...siblings];
    next.splice(index, 0, { ...moved, parentGroupId });
    return next.map((group, position) => ({ ...group, sortOrder: position }));
  };
  if (parentGroupId === null) return place(groups);
  return groups.map((group) =>
    group.id === parentGroupId
      ? { ...group, children: place(group.children) }
      : { ...group, children: insertInto(group.children, moved, parentGroupId, sortOrder) },
  );
}

function recount(groups: readonly Group[]): Group[] {
  return groups.map((group) => {
    const children = recount(group.children);
    const total = group.directAccountCount + children.reduce((sum, child) => sum + child.totalAccountCount, 0);
    return { ...group, children, totalAccountCount: total };
  });
}

export interface MoveRequest {
  parentGroupId?: string | null;
  sortOrder?: number;
}

/**
 * The tree after moving `groupId` under `parentGroupId` at `sortOrder`: the
 * group leaves its old place (old siblings keep their numbers), goes in at the
 * clamped index, its new sibling list is renumbered from 0 and every total is
 * recomputed from the direct counts. A request without both fields, or for a
 * group that is not in the tree, leaves the tree as it is.
 */
export function moveGroup(groups: Group[], groupId: string, move: MoveRequest): Group[] {
  if (move.parentGroupId === undefined || move.sortOrder === undefined) return groups;
  const { rest, removed } = withoutGroup(groups, groupId);
  if (!removed) return groups;
  return recount(insertInto(rest, removed, move.parentGroupId, move.sortOrder));
}
