// "录制记录": the organisation's recordings and this machine's finished ones,
// searched and filtered here, ten to a page; new recordings start here (desktop).
import { useMemo, useState } from "react";
import { useNavigate } from "react-router";

import { isDesktop } from "../../foundation/desktop";
import { automationErrorText } from "../runs";
import { viewAddress } from "../../frame/routes/addresses";
import { PlusIcon, SearchIcon } from "../../ui/icons";
import { Select, type SelectOption } from "../../ui/Select";
import { DeleteRecordingDialog } from "./DeleteRecordingDialog";
import { NewRecordingDialog } from "./NewRecordingDialog";
import type { RecordingRow } from "./recordingRecords";
import { useRecordingsQuery } from "./recordingQueries";
import { RecordingsTable } from "./RecordingsTable";
import { ALL_PLATFORMS, filterRecordings, recordingPage, recordingPlatforms } from "./recordingView";
import "../../ui/DataTable.css";
import "../../ui/Pager.css";
import "./recordings.css";

export function RecordingsPage() {
  const desktop = isDesktop();
  const navigate = useNavigate();
  const query = useRecordingsQuery();
  const [search, setSearch] = useState("");
  const [platform, setPlatform] = useState(ALL_PLATFORMS);
  const [requestedPage, setRequestedPage] = useState(1);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<RecordingRow | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const all = useMemo(() => query.data ?? [], [query.data]);
  const matching = useMemo(() => filterRecordings(all, { search, platform }), [all, search, platform]);
  const shown = recordingPage(matching, requestedPage);
  const platformOptions = useMemo<SelectOption[]>(
    () => [{ value: ALL_PLATFORMS, label: "全部平台" }, ...recordingPlatforms(all).map((each) => ({ value: each, label: each }))],
    [all],
  );
  const filtered = search.trim() !== "" || platform !== ALL_PLATFORMS;

  const newRecording = desktop ? (
    <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
      <PlusIcon />
      新建录制
    </button>
  ) : null;

  const openEditor = (row: RecordingRow) => {
    setOpening(row.id);
    navigate(viewAddress("automation", { section: "recordings", recordingId: row.id }));
  };

  return (
    <section className="recordings-page" aria-labelledby="recordings-title">
      <header className="page-header">
        <div>
          <h1 id="recordings-title">录制记录</h1>
          <p className="page-description">保留浏览器操作，调整步骤后保存为可复用脚本。</p>
        </div>
        {newRecording}
      </header>

      <div className="recordings-toolbar">
        <label className="recordings-search">
          <SearchIcon />
          <input
            className="input"
            type="search"
            value={search}
            placeholder="搜索录制名称或平台"
            aria-label="搜索录制名称或平台"
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
        <Select ariaLabel="适用平台" value={platform} options={platformOptions} onChange={setPlatform} compact />
        <button type="button" className="btn" disabled={query.isFetching} onClick={() => void query.refetch()}>
          刷新
        </button>
        {query.isSuccess ? <span className="recordings-count">{all.length} 条录制</span> : null}
      </div>

      {notice ? (
        <p className="alert recordings-notice" role="status">
          {notice}
        </p>
      ) : null}

      {query.isPending ? (
        <p className="recordings-state" role="status">
          正在加载录制记录…
        </p>
      ) : query.isError ? (
        <div className="recordings-empty">
          <p className="recordings-empty-title">录制记录未能加载</p>
          <p>请检查连接后重试。</p>
          <p className="alert alert-error" role="alert">
            {automationErrorText(query.error, "录制记录未能加载")}
          </p>
          <button type="button" className="btn" disabled={query.isFetching} onClick={() => void query.refetch()}>
            重新加载
          </button>
        </div>
      ) : matching.length === 0 ? (
        filtered ? (
          <div className="recordings-empty">
            <p className="recordings-empty-title">没有符合条件的录制</p>
            <p>调整搜索条件或平台筛选。</p>
          </div>
        ) : (
          <div className="recordings-empty">
            <p className="recordings-empty-title">还没有录制记录</p>
            <p>{desktop ? "新建录制，在浏览器中完成操作后结束，再刷新记录。" : "在桌面客户端完成录制后，可在这里查看和编辑。"}</p>
            {newRecording}
          </div>
        )
      ) : (
        <>
          <RecordingsTable rows={shown.rows} opening={opening} onEdit={openEditor} onDelete={setDeleting} />
          <nav className="pager recordings-pager" aria-label="录制记录分页">
            <span className="pager-page">
              每页 10 条 · 第 {shown.page} / {shown.pages} 页
            </span>
            <button
              type="button"
              className="btn btn-sm"
              disabled={shown.page <= 1}
              onClick={() => setRequestedPage(shown.page - 1)}
            >
              上一页
            </button>
            <button
              type="button"
              className="btn btn-sm"
              disabled={shown.page >= shown.pages}
              onClick={() => setRequestedPage(shown.page + 1)}
            >
              下一页
            </button>
          </nav>
        </>
      )}

      {creating ? (
        <NewRecordingDialog
          onClose={() => setCreating(false)}
          onOpened={(text) => {
            setCreating(false);
            setNotice(text);
          }}
        />
      ) : null}
      {deleting ? (
        <DeleteRecordingDialog
          recording={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={(text) => {
            setDeleting(null);
            setNotice(text);
          }}
        />
      ) : null}
    </section>
  );
}
