// "录制记录": the organisation's recordings and this machine's finished ones,
// searched and filtered here, ten to a page; new recordings start here (desktop).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';

import { isDesktop } from '../../foundation/desktop';
import { pageTimers } from '../../foundation/timers';
import { listRuntimes } from '../../accounts';
import { viewAddress } from '../../workspace/addresses';
import { PlatformFilter } from '../../platforms';
import { PlusIcon } from '../../ui/icons';
import { SearchField } from '../../ui/SearchField';
import { SubjectAlert } from '../../ui/SubjectAlert';
import { MessageSlot } from '../../ui/MessageSlot';
import { QueryState } from '../../ui/QueryState';
import { CursorPager } from '../history/ScriptRunHistoryDialog';
import { AutomationPage } from '../management/AutomationPage';
import { DeleteRecordingDialog } from './DeleteRecordingDialog';
import { NewRecordingDialog } from './NewRecordingDialog';
import type { RecordingRow } from './recordingRecords';
import { useRecordingOwner, useRecordingsQuery } from './recordingQueries';
import { openedRecordingEnded } from './openedRecording';
import { accountBrowserRuns } from './recordingEnd';
import { RecordingsTable } from './RecordingsTable';
import { ALL_PLATFORMS, filterRecordings, recordingPage } from './recordingView';
import { RECORDING_OPENED, type OpenedRecording } from './startRecording';
import '../../ui/DataTable.css';
import './recordings.css';

/** How often the list reads itself again while a recording goes on. */
const RECORDING_POLL_MS = 5_000;

export function RecordingsPage() {
  const desktop = isDesktop();
  const navigate = useNavigate();
  const query = useRecordingsQuery();
  const [search, setSearch] = useState('');
  const [platform, setPlatform] = useState(ALL_PLATFORMS);
  const [requestedPage, setRequestedPage] = useState(1);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<RecordingRow | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [opened, setOpened] = useState<OpenedRecording | null>(null);

  const all = useMemo(() => query.data ?? [], [query.data]);
  const matching = useMemo(() => filterRecordings(all, { search, platform }), [all, search, platform]);
  const shown = recordingPage(matching, requestedPage);
  const filtered = search.trim() !== '' || platform !== ALL_PLATFORMS;

  // Loading uploads this machine's finished recordings, so a reload asked for
  // while one is under way joins it: a second load beside it would upload the
  // same recording again.
  const { refetch } = query;
  const reload = useCallback(() => refetch({ cancelRefetch: false }), [refetch]);

  // While a recording goes on, the page looks now and then whether it has
  // ended, and then reads the list again: the recording ended in the browser
  // shows without a press on "刷新".
  const { organizationId, userId } = useRecordingOwner();
  useEffect(() => {
    if (!opened) return undefined;
    let reading = false;
    const handle = pageTimers.setInterval(() => {
      if (reading) return;
      reading = true;
      openedRecordingEnded({ organizationId, userId }, opened)
        .then((ended) => (ended ? reload() : undefined))
        .catch(() => undefined)
        .finally(() => {
          reading = false;
        });
    }, RECORDING_POLL_MS);
    return () => pageTimers.clearInterval(handle);
  }, [opened, reload, organizationId, userId]);

  // The note about an opened recording browser lasts while that recording goes
  // on: each time the list loads, it goes once the list holds the recording or
  // the account's browser no longer runs here.
  const loadedAt = query.dataUpdatedAt;
  useEffect(() => {
    if (!opened || loadedAt === 0) return;
    if (all.some((row) => row.id === opened.recordingId)) {
      setOpened(null);
      return;
    }
    let current = true;
    listRuntimes().then(
      (runtimes) => {
        if (current && !accountBrowserRuns(runtimes, opened.accountId)) {
          setOpened(null);
          // The browser closed after this read began: one more read takes in what it left.
          void reload();
        }
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [opened, loadedAt, all, reload]);

  const newRecording = desktop ? (
    <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
      <PlusIcon />
      新建录制
    </button>
  ) : null;

  const openEditor = (row: RecordingRow) => {
    setOpening(row.id);
    navigate(viewAddress('automation', { section: 'recordings', recordingId: row.id }));
  };

  return (
    // Outside the desktop nothing starts a recording: the frame shows no action.
    <AutomationPage section="recordings" action={newRecording ?? false}>
      <section className="automation-section" aria-labelledby="recordings-title">
        <header className="automation-section-header">
          <div>
            <h2 id="recordings-title">录制记录</h2>
            <p>保留浏览器操作，调整步骤后保存为可复用脚本。</p>
          </div>
          {query.isSuccess ? <span className="automation-count">{`${all.length} 条录制`}</span> : null}
        </header>
        <div className="page-toolbar">
          <SearchField value={search} placeholder="搜索录制名称或平台" onChange={setSearch} />
          <PlatformFilter ariaLabel="适用平台" value={platform} onChange={setPlatform} />
          <button type="button" className="btn" disabled={query.isFetching} onClick={() => void reload()}>
            刷新
          </button>
        </div>

        {/* Its messages come after a dialog closes: a line of their own only while there are any. */}
        <MessageSlot reserve="when-shown">
          {opened ? (
            <SubjectAlert tone="notice" className="automation-notice" subject={opened.accountName} message={RECORDING_OPENED} />
          ) : notice ? (
            <p className="alert automation-notice" role="status">
              {notice}
            </p>
          ) : null}
        </MessageSlot>

        <QueryState
          query={query}
          className="automation-state"
          loading="正在加载录制记录…"
          heading={
            <>
              <strong>录制记录未能加载</strong>
              <p>请检查连接后重试。</p>
            </>
          }
          failure="录制记录未能加载"
          retryLabel="重新加载"
          retryWhileFetching
          empty={
            matching.length === 0 ? (
              filtered ? (
                <div className="automation-state">
                  <strong>没有符合条件的录制</strong>
                  <p>调整搜索条件或平台筛选。</p>
                </div>
              ) : (
                <div className="automation-state">
                  <strong>还没有录制记录</strong>
                  <p>
                    {desktop
                      ? '新建录制，在浏览器中完成操作后结束，记录会自动出现在这里。'
                      : '在桌面客户端完成录制后，可在这里查看和编辑。'}
                  </p>
                  {newRecording}
                </div>
              )
            ) : null
          }
        >
          <>
            <RecordingsTable rows={shown.rows} opening={opening} onEdit={openEditor} onDelete={setDeleting} />
            <nav aria-label="录制记录分页">
              <CursorPager
                page={shown.page}
                pages={shown.pages}
                canPrevious={shown.page > 1}
                canNext={shown.page < shown.pages}
                onPrevious={() => setRequestedPage(shown.page - 1)}
                onNext={() => setRequestedPage(shown.page + 1)}
              />
            </nav>
          </>
        </QueryState>
      </section>

      {creating ? (
        <NewRecordingDialog
          onClose={() => setCreating(false)}
          onOpened={(recording) => {
            setCreating(false);
            setNotice(null);
            setOpened(recording);
          }}
        />
      ) : null}
      {deleting ? (
        <DeleteRecordingDialog
          recording={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={(text) => {
            setDeleting(null);
            setOpened(null);
            setNotice(text);
          }}
        />
      ) : null}
    </AutomationPage>
  );
}
