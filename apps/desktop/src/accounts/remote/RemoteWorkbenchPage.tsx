// The cloud workbench ("/remote"): the account list, the stage of live
// pictures in one of four layouts, batch stop and full screen.
import { useCallback, useEffect, useMemo, useReducer, useState } from 'react';

import { useNavigation } from '../../workspace/workspaceContext';
import { useGroupTree, type Group } from '../../groups';
import { ActionMenu } from '../../ui/ActionMenu';
import { DangerDialog } from '../../ui/DangerDialog';
import { useFullscreen } from '../../ui/useFullscreen';
import type { Account } from '../../api/records/accountRecord';
import { deviceId } from '../leases';
import { filterAccounts } from './accountFilter';
import { keptEntryViews } from './entryView';
import { RemoteAccountPanel } from './RemoteAccountPanel';
import { RemoteCard } from './RemoteCard';
import { useRemote } from './RemoteWorkbenchProvider';
import { hasActiveSession, type RemoteEntry } from './remoteRecords';
import { liveSessionCount } from './useRemoteWorkbench';
import { figureText } from '../../ui/SummaryFigures';
import { tone } from './remoteLabels';
import type { RowActions } from './RemoteRows';
import { LAYOUTS, stagePage } from './stageLayout';
import { INITIAL_VIEW, workbenchReducer } from './workbenchView';
import './remoteWorkbench.css';

const NO_GROUPS: readonly Group[] = [];

/** Shown entries a batch stop applies to: a start request, or an active session controlled here; not busy. */
function stoppable(entry: RemoteEntry | undefined, device: string): boolean {
  if (!entry || entry.busy) return false;
  return entry.startRequest !== undefined || (hasActiveSession(entry) && entry.session?.controllerDeviceId === device);
}

export function RemoteWorkbenchPage() {
  const navigation = useNavigation();
  const { manager, state, target } = useRemote();
  const tree = useGroupTree();
  const fullscreen = useFullscreen();
  const [view, dispatch] = useReducer(workbenchReducer, INITIAL_VIEW);
  const [reloads, setReloads] = useState<Record<string, number>>({});
  const [confirming, setConfirming] = useState<string[] | null>(null);
  const device = useMemo(() => deviceId(), []);

  const entries = useMemo(() => new Map(state.entries.map((entry) => [entry.account.id, entry])), [state.entries]);
  const accounts = useMemo(() => {
    const listed = new Set(state.accounts.map((account) => account.id));
    return [...state.accounts, ...state.entries.map((entry) => entry.account).filter((account) => !listed.has(account.id))];
  }, [state.accounts, state.entries]);
  const byId = useMemo(() => new Map(accounts.map((account) => [account.id, account])), [accounts]);

  const entryIds = state.entries.map((entry) => entry.account.id).join('\n');
  useEffect(() => {
    if (entryIds) dispatch({ type: 'entries', ids: entryIds.split('\n') });
  }, [entryIds]);
  useEffect(() => {
    if (target) dispatch({ type: 'target', id: target.accountId });
  }, [target]);

  // Control ends when the controlled entry loses its picture or the view is hidden.
  const controlledUrl = view.controlled ? (entries.get(view.controlled)?.mediaUrl ?? '') : '';
  useEffect(() => {
    if (view.controlled && !controlledUrl) dispatch({ type: 'control', id: null });
  }, [view.controlled, controlledUrl]);
  useEffect(() => {
    const hidden = () => {
      if (document.visibilityState === 'hidden') dispatch({ type: 'control', id: null });
    };
    document.addEventListener('visibilitychange', hidden);
    return () => document.removeEventListener('visibilitychange', hidden);
  }, []);

  const shown = view.shown.filter((id) => byId.has(id));
  const stage = stagePage(shown, view.layout, view.page, view.selected);
  const groups = tree.data ?? NO_GROUPS;
  const { search, status, group } = view;
  const filtered = useMemo(
    () => filterAccounts(accounts, entries, { search, status, group }, groups),
    [accounts, entries, search, status, group, groups],
  );
  const live = figureText(liveSessionCount(state));
  const needCheck = state.entries.filter((entry) => tone(entry) === 'error').length;
  const batch = shown.filter((id) => stoppable(entries.get(id), device));
  // The rows' views and actions stay the same objects while nothing they show changes.
  const views = useMemo(() => keptEntryViews(device), [device]);
  const viewOf = useCallback((account: Account) => views(account, entries.get(account.id)), [views, entries]);

  const start = useCallback((account: Account) => void manager.add(account, true), [manager]);
  const stop = useCallback((account: Account) => void manager.act(account.id, 'stop'), [manager]);
  const rowActions = useMemo<RowActions>(
    () => ({ start, stop, cancel: stop, show: (account) => dispatch({ type: 'select', id: account.id }) }),
    [start, stop],
  );

  return (
    <section className={fullscreen.on ? 'remote-workbench is-fullscreen' : 'remote-workbench'} aria-labelledby="page-title">
      <header className="remote-header">
        <div className="remote-header-title">
          <h1 id="page-title">云端工作台</h1>
          {/* A failure is told on this line, which is always there: nothing below it moves. */}
          <p className="remote-header-count">
            {live} 个活跃会话
            {needCheck > 0 ? <span className="remote-header-check">{needCheck} 个会话需要检查</span> : null}
            {[state.syncError, fullscreen.error].map((failure) =>
              failure ? (
                <span key={failure} className="remote-header-check" role="alert" title={failure}>
                  {failure}
                </span>
              ) : null,
            )}
          </p>
        </div>
        <div className="remote-toolbar" role="toolbar" aria-label="工作台工具栏">
          <button type="button" className="btn btn-sm" onClick={() => dispatch({ type: 'listOpen', open: !view.listOpen })}>
            {view.listOpen ? '折叠账号列表' : '展开账号列表'}
          </button>
          <div className="remote-layouts" role="group" aria-label="画面布局">
            {LAYOUTS.map((choice) => (
              <button
                key={choice.name}
                type="button"
                className={view.layout === choice.name ? 'btn btn-sm is-current' : 'btn btn-sm'}
                aria-pressed={view.layout === choice.name}
                onClick={() => dispatch({ type: 'layout', layout: choice.name })}
              >
                {choice.label}
              </button>
            ))}
          </div>
          <button
            type="button"
            className="btn btn-sm"
            title={fullscreen.on ? '退出全屏（Esc）' : undefined}
            onClick={() => void fullscreen.change(!fullscreen.on)}
          >
            {fullscreen.on ? '退出工作台全屏' : '全屏展示工作台'}
          </button>
          <span className="remote-shown-count">
            显示 {stage.ids.length} / {shown.length}
          </span>
          <ActionMenu
            label="批量会话操作"
            actions={[
              { label: `已选 ${shown.length} 个账号`, onSelect: () => undefined, disabled: true },
              { label: '停止选中并保存', onSelect: () => setConfirming(batch), disabled: batch.length === 0, danger: true },
              { label: '隐藏全部画面', onSelect: () => dispatch({ type: 'hideAll' }), disabled: shown.length === 0 },
            ]}
          />
        </div>
      </header>

      <div className={view.listOpen ? 'remote-body' : 'remote-body is-list-closed'}>
        {view.listOpen ? (
          <RemoteAccountPanel
            view={view}
            dispatch={dispatch}
            total={accounts.length}
            filtered={filtered}
            loaded={state.loaded}
            syncFailed={state.syncError !== ''}
            groups={groups}
            viewOf={viewOf}
            actions={rowActions}
          />
        ) : null}
        <div className="remote-stage-wrap">
          {stage.ids.length === 0 ? (
            <div className="remote-stage-empty">
              {state.entries.length > 0 || accounts.length > 0 ? (
                <>
                  <p className="remote-empty-title">选择要查看的账号</p>
                  <p>勾选左侧账号，可同时展示多个实时画面。</p>
                  {/* The list to tick from is offered only while it is folded away. */}
                  {view.listOpen ? null : (
                    <button type="button" className="btn btn-sm" onClick={() => dispatch({ type: 'listOpen', open: true })}>
                      展开账号列表
                    </button>
                  )}
                </>
              ) : (
                <>
                  <p className="remote-empty-title">把云端账号集中到这里</p>
                  <p>先在账号列表中选择“云端启动”。</p>
                  <button type="button" className="btn btn-sm btn-primary" onClick={() => navigation.navigateTo('accounts')}>
                    前往账号列表
                  </button>
                </>
              )}
            </div>
          ) : (
            <div
              className={`remote-stage remote-stage-${view.layout}`}
              style={{
                gridTemplateColumns: `repeat(${stage.columns}, minmax(0, 1fr))`,
                gridTemplateRows: `repeat(${stage.rows}, minmax(0, 1fr))`,
              }}
              data-columns={stage.columns}
            >
              {stage.ids.map((id) => {
                const account = byId.get(id) as Account;
                return (
                  <RemoteCard
                    key={id}
                    account={account}
                    view={viewOf(account)}
                    single={view.layout === 'single'}
                    primary={view.layout === 'focus' && stage.ids.length > 1 && stage.primary === id}
                    controlled={view.controlled === id}
                    reloads={reloads[id] ?? 0}
                    actions={{
                      start: () => start(account),
                      cancel: () => stop(account),
                      stop: () => stop(account),
                      take: () => void manager.act(id, 'take'),
                      hide: () => dispatch({ type: 'hide', id }),
                      reload: () => setReloads((current) => ({ ...current, [id]: (current[id] ?? 0) + 1 })),
                      single: () => dispatch({ type: 'single', id }),
                      backToFocus: () => dispatch({ type: 'layout', layout: 'focus' }),
                      control: (on) => dispatch({ type: 'control', id: on ? id : null }),
                    }}
                  />
                );
              })}
            </div>
          )}
          <footer className="remote-stage-footer">
            <span>{stage.rangeText}</span>
            <div className="remote-stage-paging">
              <button
                type="button"
                className="btn btn-sm"
                disabled={stage.page === 0}
                onClick={() => dispatch({ type: 'page', page: stage.page - 1 })}
              >
                上一组画面
              </button>
              <button
                type="button"
                className="btn btn-sm"
                disabled={stage.page >= stage.pages - 1}
                onClick={() => dispatch({ type: 'page', page: stage.page + 1 })}
              >
                下一组画面
              </button>
            </div>
          </footer>
        </div>
      </div>

      <DangerDialog
        open={confirming !== null}
        title="停止并保存云端账号"
        description={`将停止所选 ${confirming?.length ?? 0} 个账号的云端会话。等待中的请求会取消；运行中的浏览器会停止并保存账号数据，未保存的网页表单可能丢失。`}
        confirmLabel="停止并保存"
        onConfirm={async () => {
          const ids = confirming ?? [];
          setConfirming(null);
          await Promise.all(ids.map((id) => manager.act(id, 'stop')));
        }}
        onCancel={() => setConfirming(null)}
      />
    </section>
  );
}
