// The account list ("accounts" view): filters, the archive toggle, cursor
// paging, the rows with their actions, and the confirmations of archive and
// recover.
import { useState } from 'react';

import { useGroupTree, findGroup } from '../../groups';
import { useNavigation, usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { useRemote } from '../remote/RemoteWorkbenchProvider';
import { PlatformFilter } from '../../platforms';
import { useProxiesQuery } from '../../proxies';
import { DangerDialog } from '../../ui/DangerDialog';
import { PlusIcon } from '../../ui/icons';
import { SearchField } from '../../ui/SearchField';
import { Select } from '../../ui/Select';
import { SubjectAlert } from '../../ui/SubjectAlert';
import type { Account } from '../../api/records/accountRecord';
import { useAccountList, useArchiveAccount, useRestoreAccount, useUpdateAccount } from '../accountQueries';
import { filtersKey, listParameters, NO_FILTERS } from '../listParameters';
import { currentCursor, FIRST_PAGE, nextPage, pagingText, previousPage, type CursorStack } from '../../ui/pagingStack';
import { AccountRow } from './AccountRow';
import { useRowRuntime } from './rowRuntime';
import '../../ui/DataTable.css';
import './accountList.css';
import { failureMessage } from '../../foundation/failureText';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { QueryState } from '../../ui/QueryState';

const SEARCH_DELAY_MS = 250;

const OS_OPTIONS = [
  { value: '', label: '全部系统' },
  { value: 'windows', label: 'Windows' },
  { value: 'macos', label: 'macOS' },
];
const CONNECTION_OPTIONS = [
  { value: '', label: '全部连接' },
  { value: 'direct', label: '直连' },
  { value: 'proxy', label: '代理' },
];
const STATE_OPTIONS = [
  { value: '', label: '全部状态' },
  { value: 'available', label: '可用' },
  { value: 'in_use', label: '使用中' },
  { value: 'recovering', label: '待恢复' },
  { value: 'proxy_error', label: '代理异常' },
];

function useAppliedSearch(text: string): string {
  return useDebouncedValue(text.trim(), SEARCH_DELAY_MS);
}

/** The table's columns and the class of each one's width. */
const ACCOUNT_COLUMNS = [
  ['账号', 'account'],
  ['平台', 'platform'],
  ['环境 OS', 'os'],
  ['连接方式', 'connection'],
  ['状态', 'state'],
  ['占用情况', 'occupancy'],
  ['最近更新', 'updated'],
  ['操作', 'actions'],
] as const;

export function AccountListPage() {
  const navigation = useNavigation();
  const pageState = usePageState();
  const remote = useRemote();
  const { permissions } = useSignedIn();
  const { selectedGroup, showArchived, accountSearch } = pageState;
  const tree = useGroupTree();
  const proxies = useProxiesQuery();
  const runtime = useRowRuntime();
  const update = useUpdateAccount();
  const archive = useArchiveAccount();
  const restore = useRestoreAccount();
  const search = useAppliedSearch(accountSearch);
  const [choices, setChoices] = useState(NO_FILTERS);
  const [archiving, setArchiving] = useState<Account | null>(null);
  const [recovering, setRecovering] = useState<Account | null>(null);
  const [actionError, setActionError] = useState<{ subject: string; message: string } | null>(null);
  const [updatingIds, setUpdatingIds] = useState<ReadonlySet<string>>(new Set());

  const filters = { ...choices, archived: showArchived, search };
  const key = filtersKey(filters, selectedGroup);
  const [paging, setPaging] = useState<{ key: string; stack: CursorStack }>({ key, stack: FIRST_PAGE });
  // Any change of filters, search or group starts again at the first page,
  // also when the filters later return to earlier values.
  if (paging.key !== key) setPaging({ key, stack: FIRST_PAGE });
  const stack = paging.key === key ? paging.stack : FIRST_PAGE;
  const list = useAccountList(listParameters(filters, selectedGroup, currentCursor(stack)));

  const setChoice = (field: keyof typeof NO_FILTERS, value: string) => setChoices((current) => ({ ...current, [field]: value }));
  const title =
    selectedGroup === null
      ? '全部账号'
      : selectedGroup === 'ungrouped'
        ? '未分组'
        : (findGroup(tree.data ?? [], selectedGroup)?.name ?? '账号');

  const items = list.data?.items ?? [];
  const total = list.data?.total ?? 0;
  const paged = pagingText(stack, total);
  const stopFailure = runtime.stopFailures.find((failure) =>
    items.some((account) => account.id === failure.accountId && account.state !== 'available'),
  );
  const nameOf = (accountId: string) => items.find((account) => account.id === accountId)?.displayName;
  const startFailure = runtime.startFailures[0];
  const shownError = startFailure
    ? { subject: startFailure.name ?? nameOf(startFailure.accountId), message: startFailure.message }
    : stopFailure
      ? { subject: nameOf(stopFailure.accountId), message: stopFailure.message }
      : actionError;
  const filtered = search !== '' || Object.values(choices).some(Boolean);

  const toggleArchived = () => {
    setChoice('state', '');
    pageState.setShowArchived(!showArchived);
  };

  const run = async (account: Account, action: () => Promise<unknown>) => {
    setActionError(null);
    try {
      await action();
      return true;
    } catch (error) {
      setActionError({ subject: account.displayName, message: failureMessage(error) });
      return false;
    }
  };

  const updateBinding = async (account: Account, fields: Record<string, unknown>) => {
    setUpdatingIds((current) => new Set(current).add(account.id));
    await run(account, () => update.mutateAsync({ id: account.id, fields }));
    setUpdatingIds((current) => {
      const next = new Set(current);
      next.delete(account.id);
      return next;
    });
  };

  const createButton = permissions.manage ? (
    <button
      type="button"
      className="btn btn-primary"
      onClick={() => navigation.navigateTo('create', { groupId: selectedGroup ?? undefined })}
    >
      <PlusIcon />
      创建账号
    </button>
  ) : null;

  return (
    <section className="account-list-page" aria-labelledby="page-title">
      <header className="page-header">
        <div>
          <p className="page-eyebrow">账号管理</p>
          <h1 id="page-title">{title}</h1>
          <p className="page-description">集中管理账号环境、连接方式与使用状态</p>
        </div>
        {createButton}
      </header>

      <div className="page-toolbar account-toolbar">
        <SearchField value={accountSearch} placeholder="搜索账号名称、平台或 ID" onChange={pageState.setAccountSearch} />
        <PlatformFilter value={choices.platform} onChange={(value) => setChoice('platform', value)} />
        <Select
          compact
          ariaLabel="筛选系统"
          value={choices.environmentOs}
          options={OS_OPTIONS}
          onChange={(v) => setChoice('environmentOs', v)}
        />
        <Select
          compact
          ariaLabel="筛选连接方式"
          value={choices.connectionMode}
          options={CONNECTION_OPTIONS}
          onChange={(v) => setChoice('connectionMode', v)}
        />
        {showArchived ? null : (
          <Select compact ariaLabel="筛选状态" value={choices.state} options={STATE_OPTIONS} onChange={(v) => setChoice('state', v)} />
        )}
        <button type="button" className="btn btn-sm" aria-pressed={showArchived} onClick={toggleArchived}>
          {showArchived ? '返回账号' : '已归档'}
        </button>
        <span className="account-total">共 {total} 个账号</span>
      </div>

      {shownError ? <SubjectAlert subject={shownError.subject} message={shownError.message} /> : null}

      <QueryState
        query={list}
        className="page-empty"
        loading="正在加载账号…"
        retryLabel="重新加载"
        keepData
        showRefreshFailure
        empty={
          items.length === 0 ? (
            <EmptyList filtered={filtered} archived={showArchived} manage={permissions.manage} createButton={createButton} />
          ) : null
        }
      >
        <div className="data-table-wrap">
          <table className="data-table account-table">
            {/* One width per column, whatever the rows hold: the columns stay put as the rows change. */}
            <colgroup>
              {ACCOUNT_COLUMNS.map(([, width]) => (
                <col key={width} className={`account-col-${width}`} />
              ))}
            </colgroup>
            <thead>
              <tr>
                {ACCOUNT_COLUMNS.map(([column]) => column).map((column) => (
                  <th key={column} scope="col">
                    {column}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {items.map((account) => (
                <AccountRow
                  key={account.id}
                  account={account}
                  manage={permissions.manage}
                  operate={permissions.operate}
                  pending={runtime.isPending(account.id)}
                  storedLease={runtime.hasStoredLease(account.id)}
                  updating={updatingIds.has(account.id)}
                  proxies={proxies.proxies}
                  proxiesLoading={proxies.isPending}
                  proxiesFailed={proxies.isError}
                  openDetail={navigation.openAccountDetail}
                  openEdit={navigation.openAccountEdit}
                  openAutomation={navigation.openAccountAutomation}
                  openRemote={remote.openRemote}
                  start={(row) => runtime.start(row)}
                  stop={(row) => runtime.stop(row.id)}
                  askRecover={setRecovering}
                  askArchive={setArchiving}
                  restore={(row) => void run(row, () => restore.mutateAsync(row.id))}
                  updateBinding={(row, fields) => void updateBinding(row, fields)}
                />
              ))}
            </tbody>
          </table>
        </div>
      </QueryState>

      {paged ? (
        <nav className="page-paging" aria-label="分页">
          <button
            type="button"
            className="btn btn-sm"
            disabled={stack.length <= 1 || list.isFetching}
            onClick={() => setPaging({ key, stack: previousPage(stack) })}
          >
            上一页
          </button>
          <span>{paged}</span>
          <button
            type="button"
            className="btn btn-sm"
            disabled={!list.data?.nextCursor || list.isFetching}
            onClick={() => setPaging({ key, stack: nextPage(stack, list.data?.nextCursor) })}
          >
            下一页
          </button>
        </nav>
      ) : null}

      <DangerDialog
        open={archiving !== null}
        title="归档账号"
        description={archiving ? `归档“${archiving.displayName}”后，它将从账号列表隐藏；浏览器数据不会在此操作中删除。` : ''}
        confirmLabel="确认归档"
        onConfirm={async () => {
          if (archiving) await run(archiving, () => archive.mutateAsync(archiving.id));
          setArchiving(null);
        }}
        onCancel={() => setArchiving(null)}
      />
      <DangerDialog
        open={recovering !== null}
        title="解除待恢复"
        description={
          recovering
            ? `请先确认“${recovering.displayName}”的旧浏览器已停止，且未提交的本地数据已妥善处理。解除后从最近一次已提交的数据修订启动。`
            : ''
        }
        confirmLabel="确认旧浏览器已停止"
        onConfirm={async () => {
          if (recovering) await run(recovering, () => runtime.recover(recovering.id));
          setRecovering(null);
        }}
        onCancel={() => setRecovering(null)}
      />
    </section>
  );
}

function EmptyList({
  filtered,
  archived,
  manage,
  createButton,
}: {
  filtered: boolean;
  archived: boolean;
  manage: boolean;
  createButton: React.ReactNode;
}) {
  const [title, text, button] = filtered
    ? ['没有符合筛选条件的账号', '尝试调整搜索词或筛选条件。', null]
    : archived
      ? ['没有已归档账号', '归档的账号会安全地保留在这里。', null]
      : ['这里还没有账号', manage ? '创建第一个独立浏览器账号环境。' : '管理员创建账号后会显示在这里。', createButton];
  return (
    <div className="page-empty account-empty">
      <p className="page-empty-title">{title}</p>
      <p>{text}</p>
      {button}
    </div>
  );
}
