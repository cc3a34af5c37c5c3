// The script editor page: name, platform, task parameters and the graph;
// creates, copies or publishes a new version, and guards unsaved changes.
import { useRef, useState } from 'react';
import { BackLink } from '../../ui/BackLink';
import { reloadIfUnknown } from '../../api/unknownOutcome';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';

import { viewAddress } from '../../workspace/addresses';
import { useUnsavedEditor } from '../../workspace/useUnsavedEditor';
import { PlatformPicker } from '../../platforms';
import { DangerDialog } from '../../ui/DangerDialog';
import {
  automationApi,
  collectionTemplateGraph,
  COLLECTION_TEMPLATE_BUTTON,
  COLLECTION_TEMPLATE_NAME,
  scriptDisplayVersion,
} from '../../automation-engine';
import type { AutomationScript } from '../../automation-engine';
import { keepUnchangedNodes, LazyGraphEditor } from '../editor';
import { INVALID_JSON_OBJECT } from '../editor/SchemaField';
import { ScriptRunHistoryDialog } from '../history/ScriptRunHistoryDialog';
import { PublicationControl } from '../publishing/PublicationControl';
import { RunScriptDialog } from '../run/RunScriptDialog';
import { automationErrorText } from '../runs/errorText';
import type { CopySource } from './copySource';
import { ParameterDefinitionsDialog } from './ParameterDefinitionsDialog';
import { automationQueryKeys, rememberSavedScript, useNodeCatalogue, useScriptCache } from '../library/scriptQueries';
import { formOfScript, newScriptForm, sameForm, offersTemplate, saveScriptForm, TEMPLATE_PLATFORM, type ScriptForm } from './scriptForm';
import { ErrorText } from '../../ui/ErrorText';
import { EditorMessages } from '../management/EditorMessages';

export const SAVED_STATUS_STATE = 'savedStatus';

export interface ScriptEditorPageProps {
  /** The saved script; absent for a new one. */
  script?: AutomationScript;
  copySource?: CopySource | null;
  /** A status handed over by the save that led here. */
  initialStatus?: string | null;
}

export function ScriptEditorPage({ script, copySource = null, initialStatus = null }: ScriptEditorPageProps) {
  const cache = useScriptCache();
  const catalogue = useNodeCatalogue(true);
  const copyOf = script ? null : (copySource?.script ?? null);
  const [saved, setSaved] = useState<AutomationScript | null>(script ?? null);
  const [form, setForm] = useState<ScriptForm>(() => (script ? formOfScript(script) : newScriptForm(copyOf)));
  const [baseline, setBaseline] = useState(form);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<string | null>(initialStatus);
  const [error, setError] = useState<string | null>(null);
  const [parametersOpen, setParametersOpen] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [runOpen, setRunOpen] = useState(false);
  const pageRef = useRef<HTMLElement>(null);

  const isNew = saved === null;
  const dirty = !sameForm(form, baseline);
  const editor = useUnsavedEditor(dirty);

  const definitions = catalogue.data ?? [];
  const hasJavascript = definitions.some((definition) => definition.type === 'browser.javascript');
  const inputs = form.graph.inputs ?? [];
  const change = (fields: Partial<ScriptForm>) => {
    setStatus(null);
    setForm((current) => ({ ...current, ...fields }));
  };

  const save = async () => {
    const invalid = pageRef.current?.querySelector<HTMLElement>('[aria-invalid="true"]');
    if (invalid) {
      invalid.focus();
      setError(INVALID_JSON_OBJECT);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const answer = await saveScriptForm(automationApi, form, saved, copyOf);
      const stored: AutomationScript = { ...answer, graph: keepUnchangedNodes(form.graph, answer.graph ?? form.graph) };
      rememberSavedScript(cache, stored);
      cache.setQueryData(automationQueryKeys.script(stored.id), stored);
      const next = formOfScript(stored);
      const text = `${stored.name} · v${stored.version} 已保存`;
      setSaved(stored);
      setForm(next);
      setBaseline(next);
      setStatus(text);
      editor.saved();
      if (isNew) {
        editor.leaveClean(viewAddress('automation', { scriptId: stored.id }), { replace: true, state: { [SAVED_STATUS_STATE]: text } });
      }
    } catch (failure) {
      reloadIfUnknown(() => raisePageEvent(PAGE_EVENTS.automationScriptsChanged))(failure);
      setError(automationErrorText(failure, '保存脚本失败，请重试'));
    } finally {
      setSaving(false);
    }
  };

  const subtitle = copyOf
    ? `基于 ${copyOf.name} · v${scriptDisplayVersion(copyOf)} 修改，保存后成为独立的组织脚本。`
    : '连接节点、配置操作，保存后即可在账号中使用。';

  return (
    <section className="automation-page script-editor" aria-labelledby="script-editor-title" ref={pageRef}>
      <BackLink label="返回脚本列表" onClick={() => editor.leave(viewAddress('automation', { section: 'scripts' }))} />
      <header className="page-header automation-header">
        <div>
          <h1 id="script-editor-title">{isNew ? '创建脚本' : saved.name}</h1>
          <p className="page-description">{subtitle}</p>
        </div>
        <div className="automation-header-actions">
          {saved ? (
            <>
              <button type="button" className="btn" onClick={() => setHistoryOpen(true)}>
                运行历史
              </button>
              <button
                type="button"
                className="btn"
                disabled={dirty}
                title={dirty ? '请先发布修改后再运行' : '选择浏览器账号运行当前版本'}
                onClick={() => setRunOpen(true)}
              >
                运行脚本
              </button>
              <PublicationControl script={saved} dirty={dirty} />
            </>
          ) : null}
          <button
            type="button"
            className="btn btn-primary"
            disabled={saving || form.name.trim() === '' || form.platform.trim() === ''}
            onClick={() => void save()}
          >
            {saving ? '保存中…' : isNew ? '创建脚本' : '发布新版本'}
          </button>
        </div>
      </header>
      <EditorMessages notice={status} error={error} />
      <div className="script-editor-fields">
        <label className="field">
          <span className="field-label">脚本名称</span>
          <input
            className="input"
            value={form.name}
            maxLength={120}
            required
            placeholder="例如：内容发布流程"
            onChange={(event) => change({ name: event.target.value })}
          />
        </label>
        <div className="field">
          <PlatformPicker
            label="适用平台"
            includeUniversal
            value={form.platform}
            disabled={!isNew}
            onChange={(platform) => change({ platform })}
          />
        </div>
        {saved ? <span className="automation-muted">{`当前 v${scriptDisplayVersion(saved)} · 修改流程将发布新版本`}</span> : null}
        <button type="button" className="btn" onClick={() => setParametersOpen(true)}>
          {`任务参数（${inputs.length}）`}
        </button>
        {offersTemplate(form, isNew, hasJavascript) ? (
          <button
            type="button"
            className="btn"
            onClick={() => change({ name: COLLECTION_TEMPLATE_NAME, platform: TEMPLATE_PLATFORM, graph: collectionTemplateGraph() })}
          >
            {COLLECTION_TEMPLATE_BUTTON}
          </button>
        ) : null}
      </div>
      {catalogue.isError ? <ErrorText>{automationErrorText(catalogue.error, '读取节点库失败，请重试')}</ErrorText> : null}
      <div className="script-editor-canvas">
        {/* The cards, their checks and the first view's fit all need the catalogue: none is drawn before it. */}
        {catalogue.isPending ? (
          <p className="graph-loading" role="status">
            正在读取节点库…
          </p>
        ) : (
          <LazyGraphEditor graph={form.graph} definitions={definitions} onChange={(graph) => change({ graph })} />
        )}
      </div>
      {parametersOpen ? (
        <ParameterDefinitionsDialog
          inputs={inputs}
          onChange={(next) => change({ graph: { ...form.graph, inputs: next } })}
          onClose={() => setParametersOpen(false)}
        />
      ) : null}
      {historyOpen && saved ? <ScriptRunHistoryDialog script={saved} onClose={() => setHistoryOpen(false)} /> : null}
      {runOpen && saved ? <RunScriptDialog script={saved} onClose={() => setRunOpen(false)} /> : null}
      <DangerDialog
        open={editor.asking}
        title="放弃未保存的脚本修改？"
        description={isNew ? '这个新脚本尚未保存，返回后本次编辑不会保留。' : '已发布的脚本不会改变，本次尚未保存的修改将被放弃。'}
        confirmLabel="放弃修改"
        onConfirm={() => {
          setBaseline(form);
          editor.discardAndLeave();
        }}
        onCancel={editor.stay}
      />
    </section>
  );
}
