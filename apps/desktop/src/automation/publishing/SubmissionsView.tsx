// "公开发布记录": the organisation's public submissions, ten a page, with
// search, a state filter and withdrawal of pending ones.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { viewAddress } from '../../workspace/addresses';
import { SearchField } from '../../ui/SearchField';
import { Select } from '../../ui/Select';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { QueryState } from '../../ui/QueryState';
import { automationApi } from '../../automation-engine';
import type { PublicSubmission } from '../../automation-engine';
import { CursorPager } from '../history/ScriptRunHistoryDialog';
import { automationErrorText } from '../runs/errorText';
import { fullDateTime } from '../runs/formats';
import { reviewLabel } from './reviewRules';
import { ErrorText } from '../../ui/ErrorText';
import { MessageSlot } from '../../ui/MessageSlot';

export const SUBMISSION_PAGE_SIZE = 10;

const STATE_OPTIONS = [
  { value: 'all', label: '全部状态' },
  { value: 'pending', label: '待审核' },
  { value: 'approved', label: '已通过' },
  { value: 'rejected', label: '已驳回' },
  { value: 'withdrawn', label: '已撤回' },
  { value: 'disabled', label: '已禁用' },
];

const SEARCH_DELAY_MS = 250;

export function SubmissionsView() {
  const navigate = useNavigate();
  const [searchText, setSearchText] = useState('');
  const search = useDebouncedValue(searchText.trim(), SEARCH_DELAY_MS);
  const [state, setState] = useState('all');
  const [page, setPage] = useState(0);
  const [withdrawing, setWithdrawing] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  useEffect(() => setPage(0), [search, state]);

  const list = useQuery({
    queryKey: ['automation', 'submissions', page, search, state],
    queryFn: () => automationApi.listPublicSubmissions(page * SUBMISSION_PAGE_SIZE, { ...(search ? { search } : {}), state }),
    placeholderData: keepPreviousData,
    refetchOnWindowFocus: false,
    retry: false,
  });
  const items = list.data?.items ?? [];
  const settled = list.data !== undefined && !list.isPlaceholderData;

  // An emptied page after the first steps back one page.
  useEffect(() => {
    if (settled && items.length === 0 && page > 0) setPage((current) => Math.max(0, current - 1));
  }, [settled, items.length, page]);

  const filtered = search !== '' || state !== 'all';

  const withdraw = async (entry: PublicSubmission) => {
    const key = `${entry.scriptId}:${entry.sourceVersion ?? entry.version}`;
    setWithdrawing(key);
    setActionError(null);
    try {
      await automationApi.withdrawPublicSubmission(entry.scriptId, entry.sourceVersion ?? entry.version);
      await list.refetch();
    } catch (failure) {
      reloadIfUnknown(() => list.refetch())(failure);
      setActionError(automationErrorText(failure, '撤回申请失败，请重试'));
    } finally {
      setWithdrawing(null);
    }
  };

  return (
    <section className="automation-section" aria-labelledby="submissions-title">
      <header className="automation-section-header">
        <div>
          <h2 id="submissions-title">公开发布记录</h2>
          <p>跟进审核进度，查看公开版本与审核意见。</p>
        </div>
        {list.data ? <span className="automation-count">{`本页 ${items.length} 条记录`}</span> : null}
      </header>
      <div className="page-toolbar">
        <SearchField value={searchText} placeholder="搜索脚本或审核意见" onChange={setSearchText} />
        <Select ariaLabel="审核状态" compact value={state} options={STATE_OPTIONS} onChange={setState} />
      </div>
      <MessageSlot>{actionError ? <ErrorText>{actionError}</ErrorText> : null}</MessageSlot>
      <QueryState
        query={list}
        className="automation-state"
        loading="正在加载发布记录…"
        failure="读取发布记录失败，请重试"
        retryLabel="重新加载发布记录"
        empty={
          items.length === 0 && page === 0 ? (
            filtered ? (
              <div className="automation-state">
                <strong>没有符合条件的发布记录</strong>
                <p>调整关键词或审核状态后再试。</p>
              </div>
            ) : (
              <div className="automation-state">
                <strong>尚无公开发布记录。</strong>
                <p>在组织脚本中提交公开申请后，可在这里跟进审核进度。</p>
                <button type="button" className="btn" onClick={() => navigate(viewAddress('automation', { section: 'scripts' }))}>
                  查看组织脚本
                </button>
              </div>
            )
          ) : null
        }
      >
        <ul className="submission-list">
          {items.map((entry) => {
            const key = `${entry.scriptId}:${entry.sourceVersion ?? entry.version}`;
            return (
              <li key={`${key}:${entry.createdAt ?? ''}`} className="submission-row">
                <div className="submission-main">
                  <strong>{`${entry.name} v${entry.sourceVersion ?? entry.version}`}</strong>
                  <span className="automation-muted">{`${entry.platform} · 提交于 ${fullDateTime(entry.createdAt)}`}</span>
                  {entry.reviewNote ? <span className="submission-note">{`审核意见：${entry.reviewNote}`}</span> : null}
                </div>
                <div className="submission-side">
                  <span className={`publication-badge publication-badge-${entry.reviewState}`}>
                    {reviewLabel({ ...entry, listed: true })}
                  </span>
                  {entry.listed === false ? <span className="automation-badge">已下架</span> : null}
                  {entry.reviewState === 'pending' ? (
                    <button type="button" className="btn btn-sm" disabled={withdrawing !== null} onClick={() => void withdraw(entry)}>
                      {withdrawing === key ? '撤回中…' : '撤回申请'}
                    </button>
                  ) : null}
                </div>
              </li>
            );
          })}
        </ul>
      </QueryState>
      {list.data && (items.length > 0 || page > 0) ? (
        <CursorPager
          page={page + 1}
          canPrevious={page > 0 && !list.isFetching}
          canNext={list.data.hasMore === true && !list.isFetching}
          onPrevious={() => setPage((current) => Math.max(0, current - 1))}
          onNext={() => setPage((current) => current + 1)}
        />
      ) : null}
    </section>
  );
}
