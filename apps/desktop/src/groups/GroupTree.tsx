// The group tree of the side navigation: "未分组" and the groups with their
// totals; managers create, rename, delete and move groups (drag and drop or
// Alt+↑/↓ on the drag handle).
import { useState, type DragEvent, type KeyboardEvent } from 'react';

import { DangerDialog } from '../ui/DangerDialog';
import { ChevronRightIcon, GripIcon, PencilIcon, PlusIcon, TrashIcon } from '../ui/icons';
import { dropMove, dropPosition, isValidTarget, keyboardMove, rootDropMove, type DropPosition, type GroupMove } from './dropZone';
import { UNGROUPED, type Group, type TreeSelection } from './groupTree';
import { useCreateGroup, useDeleteGroup, useGroupTree, useMoveGroup, useRenameGroup } from './groupQueries';
import { GroupNameInput } from './GroupNameInput';
import './groups.css';

export interface GroupTreeProps {
  /** The current selection, or undefined when the account list is not shown. */
  selection: TreeSelection | undefined;
  onSelect(selection: TreeSelection): void;
  ungroupedCount: number | undefined;
  manage: boolean;
}

/** The one inline edit: a new group under a parent (null: the top) or a rename. */
type Editing = { kind: 'create'; parentGroupId: string | null } | { kind: 'rename'; groupId: string } | null;

interface DropState {
  targetId: string;
  position: DropPosition;
}

const INDENT = 20;
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function GroupTree({ selection, onSelect, ungroupedCount, manage }: GroupTreeProps) {
  const tree = useGroupTree();
  const create = useCreateGroup();
  const rename = useRenameGroup();
  const move = useMoveGroup();
  const remove = useDeleteGroup();
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [editing, setEditing] = useState<Editing>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const [treeError, setTreeError] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [drop, setDrop] = useState<DropState | null>(null);
  const [deleting, setDeleting] = useState<Group | null>(null);
  const groups = tree.data ?? [];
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

  const saveCreate = async (name: string, parentGroupId: string | null) => {
    setEditError(null);
    try {
      await create.mutateAsync({ name, parentGroupId });
      setEditing(null);
      if (parentGroupId) expand(parentGroupId);
    } catch (error) {
      setEditError(errorText(error));
      throw error;
    }
  };

  const saveRename = async (name: string, groupId: string) => {
    setEditError(null);
    try {
      await rename.mutateAsync({ id: groupId, name });
      setEditing(null);
    } catch (error) {
      setEditError(errorText(error));
      throw error;
    }
  };

  const sendMove = (groupId: string, target: GroupMove | null) => {
    if (!target) return;
    setTreeError(null);
    if (target.parentGroupId) expand(target.parentGroupId);
    move.mutate({ id: groupId, move: target }, { onError: (error) => setTreeError(errorText(error)) });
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
      setTreeError(errorText(error));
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

  const nameInput = (depth: number, parentGroupId: string | null) => (
    <GroupNameInput
      key={`new-${parentGroupId ?? 'top'}`}
      initial=""
      placeholder="新建分组"
      depth={depth}
      error={editError}
      onSave={(name) => saveCreate(name, parentGroupId)}
      onCancel={() => setEditing(null)}
    />
  );

  const renderLevel = (level: readonly Group[], depth: number, parentGroupId: string | null) => (
    <>
      {level.map((group) => renderGroup(group, depth))}
      {editing?.kind === 'create' && editing.parentGroupId === parentGroupId ? nameInput(depth, parentGroupId) : null}
    </>
  );

  const renderGroup = (group: Group, depth: number) => {
    const open = expanded.has(group.id);
    const current = selection === group.id;
    const indicator = drop?.targetId === group.id ? drop.position : null;
    const renaming = editing?.kind === 'rename' && editing.groupId === group.id;
    return (
      <div key={group.id} className="group-node">
        {renaming ? (
          <GroupNameInput
            initial={group.name}
            placeholder="分组名称"
            depth={depth}
            error={editError}
            onSave={(name) => saveRename(name, group.id)}
            onCancel={() => setEditing(null)}
          />
        ) : (
          <div
            className={`group-row${current ? ' is-current' : ''}${indicator ? ` drop-${indicator}` : ''}${dragged === group.id ? ' is-dragged' : ''}`}
            style={{ paddingLeft: depth * INDENT }}
            data-group-id={group.id}
            draggable={canDrag}
            onDragStart={(event) => {
              event.dataTransfer.setData('text/plain', group.id);
              event.dataTransfer.effectAllowed = 'move';
              setDragged(group.id);
            }}
            onDragEnd={endDrag}
            onDragOver={(event) => overRow(event, group)}
            onDragLeave={(event) => {
              if (!event.currentTarget.contains(event.relatedTarget as Node | null) && drop?.targetId === group.id) setDrop(null);
            }}
            onDrop={(event) => dropOnRow(event, group)}
          >
            {group.children.length > 0 ? (
              <button
                type="button"
                className={`group-toggle${open ? ' is-open' : ''}`}
                aria-label={open ? '折叠分组' : '展开分组'}
                aria-expanded={open}
                onClick={() => toggle(group.id)}
              >
                <ChevronRightIcon width={14} height={14} />
              </button>
            ) : (
              <span className="group-toggle-space" />
            )}
            <button
              type="button"
              className="group-select"
              title={`${group.directAccountCount} 个直属账号；可拖动调整位置`}
              aria-current={current ? 'page' : undefined}
              onClick={() => onSelect(group.id)}
            >
              <span className="nav-label">{group.name}</span>
              <span className="nav-count">{group.totalAccountCount}</span>
            </button>
            {manage ? (
              <span className="group-actions">
                <button
                  type="button"
                  className="group-action"
                  aria-label={`在 ${group.name} 下新建子分组`}
                  title="新建子分组"
                  onClick={() => {
                    expand(group.id);
                    startEdit({ kind: 'create', parentGroupId: group.id });
                  }}
                >
                  <PlusIcon width={13} height={13} />
                </button>
                <button
                  type="button"
                  className="group-action"
                  aria-label="重命名"
                  title="重命名"
                  onClick={() => startEdit({ kind: 'rename', groupId: group.id })}
                >
                  <PencilIcon width={13} height={13} />
                </button>
                <button
                  type="button"
                  className="group-action group-handle"
                  aria-label={`拖动 ${group.name} 调整顺序`}
                  title="拖动排序（Alt+↑/↓）"
                  onKeyDown={(event) => handleKeys(event, group)}
                >
                  <GripIcon width={13} height={13} />
                </button>
                <button type="button" className="group-action" aria-label="删除" title="删除" onClick={() => setDeleting(group)}>
                  <TrashIcon width={13} height={13} />
                </button>
              </span>
            ) : null}
            {indicator ? (
              <span className="group-drop-label" aria-hidden="true">
                {indicator === 'inside' ? '移动到此分组下' : '放入'}
              </span>
            ) : null}
          </div>
        )}
        {open ? renderLevel(group.children, depth + 1, group.id) : null}
      </div>
    );
  };

  return (
    <div className="group-tree" role="group" aria-label="账号分组">
      {treeError ? (
        <p className="group-error" role="alert">
          {treeError}
        </p>
      ) : null}
      <button
        type="button"
        className={selection === UNGROUPED ? 'nav-item nav-sub is-current' : 'nav-item nav-sub'}
        aria-current={selection === UNGROUPED ? 'page' : undefined}
        onClick={() => onSelect(UNGROUPED)}
      >
        <span className="nav-label">未分组</span>
        {ungroupedCount === undefined ? null : <span className="nav-count">{ungroupedCount}</span>}
      </button>
      {tree.isPending ? (
        <p className="group-status" role="status">
          正在加载分组…
        </p>
      ) : tree.isError ? (
        <button type="button" className="group-status group-retry" onClick={() => void tree.refetch()}>
          加载失败，点击重试
        </button>
      ) : (
        renderLevel(groups, 0, null)
      )}
      {dragged ? (
        <div
          className={`group-root-drop${drop?.targetId === '' ? ' is-over' : ''}`}
          onDragOver={(event) => {
            if (!rootDropMove(groups, dragged)) return;
            event.preventDefault();
            if (drop?.targetId !== '') setDrop({ targetId: '', position: 'after' });
          }}
          onDragLeave={() => setDrop(null)}
          onDrop={(event) => {
            event.preventDefault();
            sendMove(dragged, rootDropMove(groups, dragged));
            endDrag();
          }}
        >
          移到根层级末尾
        </div>
      ) : null}
      {manage && !tree.isPending && !tree.isError ? (
        <button type="button" className="group-new" onClick={() => startEdit({ kind: 'create', parentGroupId: null })}>
          <PlusIcon width={13} height={13} />
          新建分组
        </button>
      ) : null}
      <DangerDialog
        open={deleting !== null}
        title="删除分组"
        description={deleting ? `删除“${deleting.name}”后，直属账号和子分组将自动提升到上一级。` : ''}
        confirmLabel="确认删除"
        onConfirm={confirmDelete}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}
