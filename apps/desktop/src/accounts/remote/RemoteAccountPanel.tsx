// The workbench's account list "云端账号列表": search, group and status
// filters, and one row per account with its state and cloud actions.
import { useMemo } from 'react';

import { flattenGroups, UNGROUPED, type Group } from '../../groups';
import { ActionMenu, type MenuAction } from '../../ui/ActionMenu';
import { SearchField } from '../../ui/SearchField';
import { Select, type SelectOption } from '../../ui/Select';
import type { Account } from '../../api/records/accountRecord';
import type { FilteredAccounts } from './accountFilter';
import type { EntryView } from './entryView';
import type { StatusFilter, ViewAction, WorkbenchView } from './workbenchView';

export interface RowActions {
  start(account: Account): void;
  cancel(account: Account): void;
  stop(account: Account): void;
  show(account: Account): void;
}

export interface RemoteAccountPanelProps {
  view: WorkbenchView;
  dispatch(action: ViewAction): void;
  total: number;
  filtered: FilteredAccounts;
  loaded: boolean;
  /** The last listing failed (the header tells why; it is tried again by itself). */
  syncFailed: boolean;
  groups: readonly Group[];
  viewOf(account: Account): EntryView;
  actions: RowActions;
}

const STATUS_CHOICES: ReadonlyArray<[StatusFilter, string]> = [
  ['all', '全部'],
  ['running', '运行中'],
  ['idle', '未运行'],
];

function groupOptions(groups: readonly Group[]): SelectOption[] {
  return [
    { value: '', label: '全部分组' },
    { value: UNGROUPED, label: '未分组' },
    ...flattenGroups(groups).map(({ group, path }) => ({ value: group.id, label: path })),
  ];
}

function AccountRow({
  account,
  view,
  shown,
  controlled,
  dispatch,
  actions,
}: {
  account: Account;
  view: EntryView;
  shown: boolean;
  controlled: boolean;
  dispatch(action: ViewAction): void;
  actions: RowActions;
}) {
  const name = account.displayName;
  const menu: MenuAction[] = [];
  if (view.waiting) menu.push({ label: '取消等待', onSelect: () => actions.cancel(account), disabled: view.busy });
  if (view.canStart) menu.push({ label: '云端启动', onSelect: () => actions.start(account) });
  menu.push({ label: '查看画面', onSelect: () => actions.show(account) });
  if (view.controlledHere) menu.push({ label: '停止并保存', onSelect: () => actions.stop(account), danger: true, disabled: view.busy });
  return (
    <li className="remote-row">
      <input
        type="checkbox"
        checked={shown}
        aria-label={`显示 ${name} 的画面`}
        onChange={() => dispatch({ type: 'toggle', id: account.id })}
      />
      <div className="remote-row-text">
        <button type="button" className="remote-row-name" onClick={() => dispatch({ type: 'select', id: account.id })}>
          {name}
        </button>
        <span className="remote-row-sub">
          <span className={`remote-dot remote-dot-${view.tone}`} aria-hidden="true" />
          {view.label} · {account.platform}
          {controlled ? <span className="remote-row-controlled">正在控制</span> : null}
        </span>
        {view.error ? <span className="remote-row-error">{view.error}</span> : null}
      </div>
      <ActionMenu label={`${name} 的云端操作`} actions={menu} />
    </li>
  );
}

export function RemoteAccountPanel({
  view,
  dispatch,
  total,
  filtered,
  loaded,
  syncFailed,
  groups,
  viewOf,
  actions,
}: RemoteAccountPanelProps) {
  const filtering = view.search.trim() !== '' || view.status !== 'all' || view.group !== '';
  const shown = useMemo(() => new Set(view.shown), [view.shown]);
  return (
    <aside className="remote-panel" aria-label="云端账号列表">
      <div className="remote-panel-head">
        <h2>云端账号列表</h2>
        <span className="remote-panel-total">全部账号 {total}</span>
        <button
          type="button"
          className="btn btn-sm btn-ghost"
          onClick={() => dispatch({ type: 'showAll', ids: filtered.listed.map((account) => account.id) })}
        >
          显示全部
        </button>
      </div>
      <SearchField value={view.search} placeholder="搜索账号或平台" onChange={(text) => dispatch({ type: 'search', text })} />
      <Select
        compact
        searchable
        ariaLabel="筛选账号分组"
        searchPlaceholder="搜索分组"
        value={view.group}
        options={groupOptions(groups)}
        onChange={(group) => dispatch({ type: 'group', group })}
      />
      <div className="remote-status-filter" role="group" aria-label="按状态筛选">
        {STATUS_CHOICES.map(([status, label]) => (
          <button
            key={status}
            type="button"
            className={view.status === status ? 'btn btn-sm is-current' : 'btn btn-sm'}
            aria-pressed={view.status === status}
            onClick={() => dispatch({ type: 'status', status })}
          >
            {label} {filtered.counts[status]}
          </button>
        ))}
      </div>
      {!loaded && total === 0 ? (
        <p className="remote-panel-state" role="status">
          {syncFailed ? '账号未能加载，稍后自动重试…' : '正在加载账号…'}
        </p>
      ) : filtered.listed.length === 0 ? (
        <div className="remote-panel-empty">
          {filtering ? (
            <>
              <p className="remote-empty-title">没有匹配的账号</p>
              <p>试试其他关键词或状态</p>
              <button type="button" className="btn btn-sm" onClick={() => dispatch({ type: 'resetFilters' })}>
                重置筛选
              </button>
            </>
          ) : (
            <>
              <p className="remote-empty-title">暂无账号</p>
              <p>创建的账号会显示在这里</p>
            </>
          )}
        </div>
      ) : (
        <ul className="remote-rows">
          {filtered.listed.map((account) => (
            <AccountRow
              key={account.id}
              account={account}
              view={viewOf(account)}
              shown={shown.has(account.id)}
              controlled={view.controlled === account.id}
              dispatch={dispatch}
              actions={actions}
            />
          ))}
        </ul>
      )}
    </aside>
  );
}
