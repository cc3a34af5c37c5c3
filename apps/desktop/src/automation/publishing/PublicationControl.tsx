// The editor header's public-release control: the status of the script's
// latest submission, the publish dialog, and the details popover.
import { useQuery } from '@tanstack/react-query';
import { useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';

import { viewAddress } from '../../workspace/addresses';
import { automationApi } from '../../automation-engine';
import type { AutomationScript } from '../../automation-engine';
import { announceScriptsChanged } from '../library/scriptQueries';
import { PublishDialog } from './PublishDialog';
import { publicationState } from './reviewRules';

export const SUBMITTED_TEXT = '公开发布申请已提交，可在公开发布记录中查看审核进度。';

export function PublicationControl({ script, dirty }: { script: AutomationScript; dirty: boolean }) {
  const navigate = useNavigate();
  const latest = useQuery({
    queryKey: ['automation', 'latest-submission', script.id, script.version],
    queryFn: async () => (await automationApi.listPublicSubmissions(0, { sourceScriptId: script.id }))?.items?.[0] ?? null,
    refetchOnWindowFocus: 'always',
    retry: false,
    staleTime: 0,
  });
  const [publishing, setPublishing] = useState(false);
  const [popover, setPopover] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const state = publicationState({
    version: script.version,
    loading: latest.isPending,
    failed: latest.isError,
    latest: latest.data ?? null,
    dirty,
  });
  const busy = latest.isFetching || publishing;
  const label = state.canSubmit ? (state.current ? '重新提交' : '公开发布') : `公开状态：${state.status}`;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && popover) {
      event.stopPropagation();
      setPopover(false);
    }
  };

  return (
    <div
      className="publication-control"
      onMouseEnter={() => !state.canSubmit && setPopover(true)}
      onMouseLeave={() => setPopover(false)}
      onFocus={() => !state.canSubmit && setPopover(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setPopover(false);
      }}
      onKeyDown={onKeyDown}
    >
      <button
        type="button"
        className="btn"
        aria-label={label}
        aria-expanded={state.canSubmit ? undefined : popover}
        disabled={busy || (state.canSubmit && dirty)}
        onClick={() => (state.canSubmit ? setPublishing(true) : setPopover((open) => !open))}
      >
        公开发布
        <span className={`publication-badge publication-badge-${state.current?.reviewState ?? 'none'}`}>{state.status}</span>
      </button>
      {state.canSubmit ? <span className="publication-hint">{state.hint}</span> : null}
      {notice ? (
        <span className="publication-notice" role="status">
          {notice}
        </span>
      ) : null}
      {popover && !state.canSubmit ? (
        <div className="publication-popover" role="dialog" aria-label="公开发布状态">
          <strong>公开发布状态</strong>
          <span>{`当前版本 v${script.version}`}</span>
          {latest.data ? <span>{`最近提交：v${latest.data.sourceVersion ?? latest.data.version}`}</span> : null}
          <span className="publication-popover-hint">{state.hint}</span>
          <div className="automation-row-actions">
            <button type="button" className="btn btn-sm" onClick={() => navigate(viewAddress('automation', { section: 'publications' }))}>
              查看发布记录
            </button>
            {latest.isError ? (
              <button type="button" className="btn btn-sm" onClick={() => void latest.refetch()}>
                重试
              </button>
            ) : null}
          </div>
        </div>
      ) : null}
      {publishing ? (
        <PublishDialog
          script={script}
          initialDescription={latest.data?.description ?? script.description ?? ''}
          onClose={() => setPublishing(false)}
          onSubmitted={() => {
            setPublishing(false);
            setNotice(SUBMITTED_TEXT);
            announceScriptsChanged();
            void latest.refetch();
          }}
        />
      ) : null}
    </div>
  );
}
