// The account list ("accounts" view): filters, the archive toggle and cursor
// paging (useAccountListing), the rows with their actions and the
// confirmations of archive and recover (useAccountActions).
import { useMemo } from 'react';

import { PlatformFilter } from '../../platforms';
import { useProxiesQuery } from '../../proxies';
import { DangerDialog } from '../../ui/DangerDialog';
import { PlusIcon } from '../../ui/icons';
import { QueryState } from '../../ui/QueryState';
import { SearchField } from '../../ui/SearchField';
import { Select } from '../../ui/Select';
import { SubjectAlert } from '../../ui/SubjectAlert';
import { rowRecord } from '../rowRecord';
import { proxyChoices } from '../networkBinding';
import { AccountRow } from './AccountRow';
import { useAccountActions } from './useAccountActions';
import { useAccountListing } from './useAccountListing';
import { figureText } from '../../ui/SummaryFigures';
import { useNavigation, useSignedIn } from '../../workspace/workspaceContext';
import { useRemote } from '../remote/RemoteWorkbenchProvider';
import '../../ui/DataTable.css';
import './accountList.css';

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
  const { permissions } = useSignedIn();
  const remote = useRemote();
  const proxies = useProxiesQuery();
  // Read by every row: the options and the lookup by id are made once per proxy list.
  const proxyList = useMemo(() => proxyChoices(proxies.proxies), [proxies.proxies]);
  const listing = useAccountListing();
  const { choices, setChoice, list, items, paging } = listing;
  const actions = useAccountActions(items);
  const { runtime, archiving, recovering } = actions;

  const createButton = permissions.manage ? (
    <button
      type="button"
      className="btn btn-primary"
      onClick={() => navigation.navigateTo('create', { groupId: listing.selectedGroup ?? undefined })}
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
          <h1 id="page-title">{listing.title}</h1>
          <p className="page-description">集中管理账号环境、连接方式与使用状态</p>
        </div>
        {createButton}
      </header>

      <div className="page-toolbar account-toolbar">
        <SearchField value={listing.accountSearch} placeholder="搜索账号名称、平台或 ID" onChange={listing.setAccountSearch} />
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
        {listing.showArchived ? null : (
          <Select compact ariaLabel="筛选状态" value={choices.state} options={STATE_OPTIONS} onChange={(v) => setChoice('state', v)} />
        )}
        <button type="button" className="btn btn-sm" aria-pressed={listing.showArchived} onClick={listing.toggleArchived}>
          {listing.showArchived ? '返回账号' : '已归档'}
        </button>
        <span className="account-total">共 {figureText(list.data?.total)} 个账号</span>
      </div>

      <QueryState
        query={list}
        className="page-empty"
        loading="正在加载账号…"
        retryLabel="重新加载"
        keepData
        showRefreshFailure
        // The list's message line is there only while it holds a message: with nothing to say, the table sits right under the toolbar.
        reserveMessages="when-shown"
        notice={
          actions.shownError ? (
            <SubjectAlert subject={actions.shownError.subject} message={actions.shownError.message} onClose={actions.shownError.dismiss} />
          ) : null
        }
        empty={
          items.length === 0 ? (
            <EmptyList
              filtered={listing.filtered}
              archived={listing.showArchived}
              manage={permissions.manage}
              createButton={createButton}
            />
          ) : null
        }
      >
        <div className="data-table-wrap account-table-wrap">
          <table className="data-table account-table">
            {/* One width per column, whatever the rows hold: the columns stay put as the rows change. */}
            <colgroup>
              {ACCOUNT_COLUMNS.map(([, width]) => (
                <col key={width} className={`account-col-${width}`} />
              ))}
            </colgroup>
            <thead>
              <tr>
                {ACCOUNT_COLUMNS.map(([column, key]) => (
                  <th key={key} scope="col" className={`account-cell-${key}`}>
                    {column}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {items.map((account) => (
                <AccountRow
                  key={account.id}
                  account={rowRecord(account, list.dataUpdatedAt, runtime.undoneAt(account.id))}
                  manage={permissions.manage}
                  operate={permissions.operate}
                  pending={runtime.isPending(account.id)}
                  storedLease={runtime.usesStoredLease(account.id)}
                  updating={actions.isUpdating(account.id)}
                  proxies={proxyList}
                  proxiesLoading={proxies.isPending}
                  proxiesFailed={proxies.isError}
                  openDetail={navigation.openAccountDetail}
                  openEdit={navigation.openAccountEdit}
                  openAutomation={navigation.openAccountAutomation}
                  openRemote={remote.openRemote}
                  start={(row) => runtime.start(row)}
                  stop={(row) => runtime.stop(row.id)}
                  askRecover={recovering.ask}
                  askArchive={archiving.ask}
                  restore={actions.restore}
                  updateBinding={actions.updateBinding}
                />
              ))}
            </tbody>
          </table>
        </div>
      </QueryState>

      {paging.text ? (
        <nav className="page-paging" aria-label="分页">
          <button type="button" className="btn btn-sm" disabled={!paging.canGoBack || list.isFetching} onClick={paging.previous}>
            上一页
          </button>
          <span>{paging.text}</span>
          <button type="button" className="btn btn-sm" disabled={!list.data?.nextCursor || list.isFetching} onClick={paging.next}>
            下一页
          </button>
        </nav>
      ) : null}

      <DangerDialog
        open={archiving.subject !== null}
        title="归档账号"
        description={
          archiving.subject ? `归档“${archiving.subject.displayName}”后，它将从账号列表隐藏；浏览器数据不会在此操作中删除。` : ''
        }
        confirmLabel="确认归档"
        onConfirm={archiving.confirm}
        onCancel={archiving.cancel}
      />
      <DangerDialog
        open={recovering.subject !== null}
        title="解除待恢复"
        description={
          recovering.subject
            ? `请先确认“${recovering.subject.displayName}”的旧浏览器已停止，且未提交的本地数据已妥善处理。解除后从最近一次已提交的数据修订启动。`
            : ''
        }
        confirmLabel="确认旧浏览器已停止"
        onConfirm={recovering.confirm}
        onCancel={recovering.cancel}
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
