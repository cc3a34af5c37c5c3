// The group tree of the side navigation (the view; its state and flows are
// useGroupTreeState): "未分组" and the groups with their
// totals; managers create, rename, delete and move groups (drag and drop or
// Alt+↑/↓ on the drag handle).
import { DangerDialog } from '../ui/DangerDialog';
import { ChevronRightIcon, GripIcon, PencilIcon, PlusIcon, TrashIcon } from '../ui/icons';
import { UNGROUPED, type Group, type TreeSelection } from './groupTree';
import { GroupNameInput } from './GroupNameInput';
import { useGroupTreeState } from './useGroupTreeState';
import './groups.css';

export interface GroupTreeProps {
  /** The current selection, or undefined when the account list is not shown. */
  selection: TreeSelection | undefined;
  onSelect(selection: TreeSelection): void;
  ungroupedCount: number | undefined;
  manage: boolean;
}

const INDENT = 20;

export function GroupTree({ selection, onSelect, ungroupedCount, manage }: GroupTreeProps) {
  const state = useGroupTreeState({ selection, onSelect, manage });
  const { tree, groups, expanded, editing, editError, treeError, dragged, drop, deleting, canDrag } = state;

  const nameInput = (depth: number, parentGroupId: string | null) => (
    <GroupNameInput
      key={`new-${parentGroupId ?? 'top'}`}
      initial=""
      placeholder="新建分组"
      depth={depth}
      error={editError}
      onSave={(name) => state.saveCreate(name, parentGroupId)}
      onCancel={state.cancelEdit}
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
            onSave={(name) => state.saveRename(name, group.id)}
            onCancel={state.cancelEdit}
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
              state.startDrag(group.id);
            }}
            onDragEnd={state.endDrag}
            onDragOver={(event) => state.overRow(event, group)}
            onDragLeave={(event) => state.leaveRow(event, group)}
            onDrop={(event) => state.dropOnRow(event, group)}
          >
            {group.children.length > 0 ? (
              <button
                type="button"
                className={`group-toggle${open ? ' is-open' : ''}`}
                aria-label={open ? '折叠分组' : '展开分组'}
                aria-expanded={open}
                onClick={() => state.toggle(group.id)}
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
                    state.expand(group.id);
                    state.startEdit({ kind: 'create', parentGroupId: group.id });
                  }}
                >
                  <PlusIcon width={13} height={13} />
                </button>
                <button
                  type="button"
                  className="group-action"
                  aria-label="重命名"
                  title="重命名"
                  onClick={() => state.startEdit({ kind: 'rename', groupId: group.id })}
                >
                  <PencilIcon width={13} height={13} />
                </button>
                <button
                  type="button"
                  className="group-action group-handle"
                  aria-label={`拖动 ${group.name} 调整顺序`}
                  title="拖动排序（Alt+↑/↓）"
                  onKeyDown={(event) => state.handleKeys(event, group)}
                >
                  <GripIcon width={13} height={13} />
                </button>
                <button type="button" className="group-action" aria-label="删除" title="删除" onClick={() => state.askDelete(group)}>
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
          onDragOver={state.overRoot}
          onDragLeave={state.leaveRoot}
          onDrop={state.dropOnRoot}
        >
          移到根层级末尾
        </div>
      ) : null}
      {manage && !tree.isPending && !tree.isError ? (
        <button type="button" className="group-new" onClick={() => state.startEdit({ kind: 'create', parentGroupId: null })}>
          <PlusIcon width={13} height={13} />
          新建分组
        </button>
      ) : null}
      <DangerDialog
        open={deleting !== null}
        title="删除分组"
        description={deleting ? `删除“${deleting.name}”后，直属账号和子分组将自动提升到上一级。` : ''}
        confirmLabel="确认删除"
        onConfirm={state.confirmDelete}
        onCancel={state.cancelDelete}
      />
    </div>
  );
}
