// The group tree's state and its flows: which groups are open, the one inline
// edit, the drag under way and its drop target, the group asked to be deleted,
// and the service calls that create, rename, move and delete groups. A
// create or rename whose answer never came closes its input (saving it again
// could make a second group) and is told at the top of the tree, which is
// read again. A text at the top of the tree stays until the tree has been read
// once more after the read its own action started: the tree shown then says
// what became of that action.
import { useQueryClient } from '@tanstack/react-query';
import { useState, type DragEvent, type KeyboardEvent } from 'react';

import { dropMove, dropPosition, isValidTarget, keyboardMove, rootDropMove, type DropPosition, type GroupMove } from './dropZone';
import type { Group, TreeSelection } from './groupTree';
import { GROUP_TREE_KEY, useCreateGroup, useDeleteGroup, useGroupTree, useMoveGroup, useRenameGroup } from './groupQueries';
import { errorMessage } from '../foundation/errorMessage';
import { UnknownOutcome } from '../api/unknownOutcome';

/** The one inline edit: a new group under a parent (null: the top) or a rename. */
export type Editing = { kind: 'create'; parentGroupId: string | null } | { kind: 'rename'; groupId: string } | null;

export interface DropState {
  targetId: string;
  position: DropPosition;
}

export interface GroupTreeInput {
  selection: TreeSelection | undefined;
  onSelect(selection: TreeSelection): void;
  manage: boolean;
}

/** A text at the top of the tree, shown until the tree's read count passes `until`. */
interface TreeNotice {
  text: string;
  until: number;
}

export function useGroupTreeState({ selection, onSelect, manage }: GroupTreeInput) {
  const queryClient = useQueryClient();
  const tree = useGroupTree();
  const create = useCreateGroup();
  const rename = useRenameGroup();
  const move = useMoveGroup();
  const remove = useDeleteGroup();
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [editing, setEditing] = useState<Editing>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const [treeNotice, setTreeNotice] = useState<TreeNotice | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [drop, setDrop] = useState<DropState | null>(null);
  const [deleting, setDeleting] = useState<Group | null>(null);
  const groups = tree.data ?? [];
  // Reading the time of the last read makes every read render this view, even one that changes nothing.
  const treeReads = tree.dataUpdatedAt === 0 ? 0 : (queryClient.getQueryState(GROUP_TREE_KEY)?.dataUpdateCount ?? 0);
  const treeError = treeNotice !== null && treeReads <= treeNotice.until ? treeNotice.text : null;

  /** Tells `text` at the top of the tree (null: nothing), past the read under way if any. */
  const setTreeError = (text: string | null) => {
    const state = queryClient.getQueryState(GROUP_TREE_KEY);
    const reads = state?.dataUpdateCount ?? 0;
    setTreeNotice(text === null ? null : { text, until: state?.fetchStatus === 'fetching' ? reads + 1 : reads });
  };
  const canDrag = manage && editing === null && !move.isPending;

  const expand = (id: string) => setExpanded((current) => new Set(current).add(id));
  const toggle = (id: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const startEdit = (next: Editing) => {
    setEditError(null);
    setEditing(next);
  };

  const editFailed = (error: unknown) => {
    if (error instanceof UnknownOutcome) {
      setEditing(null);
      setTreeError(errorMessage(error));
    } else {
      setEditError(errorMessage(error));
    }
  };

  const saveCreate = async (name: string, parentGroupId: string | null) => {
    setEditError(null);
    setTreeError(null);
    try {
      await create.mutateAsync({ name, parentGroupId });
      setEditing(null);
      if (parentGroupId) expand(parentGroupId);
    } catch (error) {
      editFailed(error);
      throw error;
    }
  };

  const saveRename = async (name: string, groupId: string) => {
    setEditError(null);
    setTreeError(null);
    try {
      await rename.mutateAsync({ id: groupId, name });
      setEditing(null);
    } catch (error) {
      editFailed(error);
      throw error;
    }
  };

  const sendMove = (groupId: string, target: GroupMove | null) => {
    if (!target) return;
    setTreeError(null);
    if (target.parentGroupId) expand(target.parentGroupId);
    move.mutate({ id: groupId, move: target }, { onError: (error) => setTreeError(errorMessage(error)) });
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    const group = deleting;
    setTreeError(null);
    try {
      await remove.mutateAsync(group.id);
      setDeleting(null);
      if (selection === group.id) onSelect(group.parentGroupId);
    } catch (error) {
      setDeleting(null);
      setTreeError(errorMessage(error));
    }
  };

  const endDrag = () => {
    setDragged(null);
    setDrop(null);
  };

  const overRow = (event: DragEvent<HTMLElement>, group: Group) => {
    if (!dragged) return;
    const box = event.currentTarget.getBoundingClientRect();
    const position = dropPosition(event.clientY, box.top, box.height);
    if (!isValidTarget(groups, dragged, group.id)) {
      if (drop) setDrop(null);
      return;
    }
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    if (drop?.targetId !== group.id || drop.position !== position) setDrop({ targetId: group.id, position });
  };

  const dropOnRow = (event: DragEvent<HTMLElement>, group: Group) => {
    event.preventDefault();
    if (dragged && drop?.targetId === group.id) sendMove(dragged, dropMove(groups, dragged, group.id, drop.position));
    endDrag();
  };

  const handleKeys = (event: KeyboardEvent<HTMLElement>, group: Group) => {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') || !canDrag) return;
    event.preventDefault();
    sendMove(group.id, keyboardMove(groups, group.id, event.key === 'ArrowUp' ? -1 : 1));
  };

  const leaveRow = (event: DragEvent<HTMLElement>, group: Group) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null) && drop?.targetId === group.id) setDrop(null);
  };

  const overRoot = (event: DragEvent<HTMLElement>) => {
    if (!dragged || !rootDropMove(groups, dragged)) return;
    event.preventDefault();
    if (drop?.targetId !== '') setDrop({ targetId: '', position: 'after' });
  };

  const dropOnRoot = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    if (dragged) sendMove(dragged, rootDropMove(groups, dragged));
    endDrag();
  };

  return {
    tree,
    groups,
    expanded,
    editing,
    editError,
    treeError,
    dragged,
    drop,
    deleting,
    canDrag,
    expand,
    toggle,
    startEdit,
    cancelEdit: () => setEditing(null),
    saveCreate,
    saveRename,
    confirmDelete,
    askDelete: setDeleting,
    cancelDelete: () => setDeleting(null),
    startDrag: setDragged,
    endDrag,
    overRow,
    leaveRow,
    dropOnRow,
    leaveRoot: () => setDrop(null),
    overRoot,
    dropOnRoot,
    handleKeys,
  };
}
