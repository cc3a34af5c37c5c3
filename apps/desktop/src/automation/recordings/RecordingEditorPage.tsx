// "编辑录制": repair a recording's graph, save it as a draft, and generate an
// organisation script from it once it is ready.
import { useQuery } from '@tanstack/react-query';
import { BackLink } from '../../ui/BackLink';
import { useCallback, useMemo, useState } from 'react';
import { useNavigate, useParams } from 'react-router';

import { reloadIfUnknown } from '../../api/unknownOutcome';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { automationErrorText } from '../runs';
import { useUnsavedEditor } from '../../workspace/useUnsavedEditor';
import { viewAddress } from '../../workspace/addresses';
import { DangerDialog } from '../../ui/DangerDialog';
import {
  automationApi,
  type AutomationRecording,
  GRAPH_LIMITS,
  type AutomationGraph,
  type NodeTypeDefinition,
} from '../../automation-engine';
import { keepUnchangedNodes, LazyGraphEditor } from '../editor';
import { sameJson } from '../../foundation/sameJson';
import { generateRecordingGraph } from './generateGraph';
import { readinessProblem, recordingIssue } from './readiness';
import type { RecordingEvent, RecordingRow } from './recordingRecords';
import { useRecordingsCache, useRecordingsQuery } from './recordingQueries';
import '../management/automation.css';
import './recordings.css';
import { ErrorText } from '../../ui/ErrorText';
import { QueryState } from '../../ui/QueryState';
import { EditorMessages } from '../management/EditorMessages';

const NODE_TYPES_KEY = ['automation', 'node-types'] as const;
const RECORDINGS_ADDRESS = viewAddress('automation', { section: 'recordings' });

export function RecordingEditorPage() {
  const { recordingId = '' } = useParams();
  const recordings = useRecordingsQuery();
  const record = recordings.data?.find((row) => row.id === recordingId) ?? null;
  const catalogue = useQuery({
    queryKey: NODE_TYPES_KEY,
    queryFn: async () => (await automationApi.listAutomationNodeTypes()).items,
    enabled: record !== null,
  });
  const navigate = useNavigate();

  if (record && catalogue.isSuccess) return <RecordingEditor key={record.id} record={record} definitions={catalogue.data} />;

  return (
    <section className="automation-page recording-editor" aria-labelledby="recording-editor-title">
      <BackLink label="返回录制列表" onClick={() => navigate(RECORDINGS_ADDRESS)} />
      <header className="page-header">
        <h1 id="recording-editor-title">录制记录编辑</h1>
      </header>
      <QueryState query={recordings} className="automation-state" loading="正在加载录制记录…" failure="录制记录未能加载">
        {() =>
          record === null ? (
            <ErrorText>录制记录不存在或无权访问</ErrorText>
          ) : (
            <QueryState query={catalogue} className="automation-state" loading="正在加载录制记录…" failure="节点目录未能加载" />
          )
        }
      </QueryState>
    </section>
  );
}

/** The record's graph, or one generated from its events when the record has none. */
function graphOf(record: RecordingRow): AutomationGraph {
  return record.graph && Array.isArray(record.graph.nodes)
    ? record.graph
    : generateRecordingGraph((record.events ?? []) as RecordingEvent[]);
}

/** The whole recording as the service stores it. */
function recordingBody(record: RecordingRow, name: string, graph: AutomationGraph): AutomationRecording {
  return {
    id: record.id,
    accountId: record.accountId,
    name: name.trim(),
    platform: record.platform,
    state: record.state,
    events: record.events,
    graph,
  };
}

interface Draft {
  name: string;
  graph: AutomationGraph;
}

function RecordingEditor({ record, definitions }: { record: RecordingRow; definitions: readonly NodeTypeDefinition[] }) {
  const cache = useRecordingsCache();
  const [saved, setSaved] = useState<Draft>(() => ({ name: record.name, graph: graphOf(record) }));
  const [draft, setDraft] = useState<Draft>(saved);
  const [busy, setBusy] = useState<'saving' | 'generating' | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The draft shares every node it did not change with the saved graph: the
  // comparison costs what was edited, not the whole recording.
  const dirty = useMemo(() => draft.name !== saved.name || !sameJson(draft.graph, saved.graph), [draft, saved]);
  const editor = useUnsavedEditor(dirty);

  const issues = useMemo(() => draft.graph.nodes.filter((node) => recordingIssue(node) !== null).length, [draft.graph]);
  const problem = useMemo(() => readinessProblem(draft.name, draft.graph), [draft.name, draft.graph]);

  const change = useCallback((next: Partial<Draft>) => {
    setNotice(null);
    setDraft((current) => ({ ...current, ...next }));
  }, []);
  const changeGraph = useCallback((graph: AutomationGraph) => change({ graph }), [change]);

  const saveDraft = async (): Promise<Draft> => {
    const answer = await automationApi.saveAutomationRecording(recordingBody(record, draft.name, draft.graph));
    cache.replace(answer);
    const stored = { name: answer.name, graph: keepUnchangedNodes(draft.graph, answer.graph ?? draft.graph) };
    setSaved(stored);
    setDraft(stored);
    editor.saved();
    return stored;
  };

  const save = async () => {
    if (busy) return;
    setBusy('saving');
    setError(null);
    try {
      await saveDraft();
      setNotice('录制草稿已保存');
    } catch (failure) {
      setError(automationErrorText(failure, '录制草稿保存失败，请重试'));
    } finally {
      setBusy(null);
    }
  };

  const generate = async () => {
    if (busy) return;
    const refusal = readinessProblem(draft.name, draft.graph);
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy('generating');
    setError(null);
    try {
      const stored = await saveDraft();
      const script = await automationApi.createAutomationScript({ name: stored.name, platform: record.platform, graph: stored.graph });
      raisePageEvent(PAGE_EVENTS.automationScriptsChanged);
      editor.leaveClean(viewAddress('automation', { section: 'scripts', scriptId: script.id }));
    } catch (failure) {
      reloadIfUnknown(() => raisePageEvent(PAGE_EVENTS.automationScriptsChanged))(failure);
      setError(automationErrorText(failure, '脚本生成失败，请重试'));
      setBusy(null);
    }
  };

  return (
    <section className="automation-page recording-editor" aria-labelledby="recording-editor-title">
      <BackLink label="返回录制记录" disabled={busy !== null} onClick={() => editor.leave(RECORDINGS_ADDRESS)} />
      <header className="page-header automation-header">
        <div>
          <p className="page-eyebrow">自动化 / 录制记录</p>
          <h1 id="recording-editor-title">编辑录制</h1>
          <p className="page-description">在流程图中调整节点与连接，完成后生成脚本。</p>
        </div>
        <div className="automation-header-actions">
          <button type="button" className="btn" disabled={busy !== null} onClick={() => void save()}>
            {busy === 'saving' ? '正在保存…' : '保存草稿'}
          </button>
          <button type="button" className="btn btn-primary" disabled={busy !== null || problem !== null} onClick={() => void generate()}>
            {busy === 'generating' ? '正在生成…' : '生成脚本'}
          </button>
        </div>
      </header>

      <EditorMessages notice={notice} error={error} />

      <div className="recording-editor-fields">
        <label className="field">
          <span className="field-label">录制名称</span>
          <input
            className="input"
            value={draft.name}
            required
            maxLength={GRAPH_LIMITS.maxScriptNameLength}
            onChange={(event) => change({ name: event.target.value })}
          />
        </label>
        <label className="field">
          <span className="field-label">适用平台</span>
          <input className="input" value={record.platform} readOnly />
        </label>
      </div>

      <div className={`recording-readiness${problem ? ' recording-readiness-blocked' : ''}`} role="status">
        {issues > 0 ? (
          <>
            <strong>还有 {issues} 个节点需要处理</strong>
            <span>先处理标记的节点；也可以保存草稿，下次继续。</span>
          </>
        ) : (
          <>
            {problem ? <strong>{problem}</strong> : null}
            <span>完成调整后即可生成脚本，草稿可随时保存。</span>
          </>
        )}
      </div>

      <LazyGraphEditor graph={draft.graph} definitions={definitions} onChange={changeGraph} loadingText="正在加载流程图…" />

      <DangerDialog
        open={editor.asking}
        title="放弃未保存的修改？"
        description="已保存的录制记录会保留，本次尚未保存的编辑将被放弃。"
        confirmLabel="放弃修改"
        onConfirm={editor.discardAndLeave}
        onCancel={editor.stay}
      />
    </section>
  );
}
