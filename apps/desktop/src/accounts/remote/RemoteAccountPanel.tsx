// The workbench's account list "云端账号列表": search, group and status
// filters, and one row per account with its state and cloud actions (the
// rows near the view drawn, RemoteRows).
import { useMemo } from 'react';

import { flattenGroups, UNGROUPED, type Group } from '../../groups';
import { SearchField } from '../../ui/SearchField';
import { Select, type SelectOption } from '../../ui/Select';
import type { Account } from '../../api/records/accountRecord';
import type { FilteredAccounts } from './accountFilter';
import type { EntryView } from './entryView';
import { RemoteRows, type RowActions } from './RemoteRows';
import type { StatusFilter, ViewAction, WorkbenchView } from './workbenchView';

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
  const choices = useMemo(() => groupOptions(groups), [groups]);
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
        options={choices}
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
        <RemoteRows
          accounts={filtered.listed}
          viewOf={viewOf}
          shown={shown}
          controlled={view.controlled}
          dispatch={dispatch}
          actions={actions}
        />
      )}
    </aside>
  );
}
