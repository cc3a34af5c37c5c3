// The AI writing panel of the content editor: the form ("创作"), the active
// generation ("生成结果") and the history ("生成记录"). A submission is held
// as pending from its sending until the service has decided on it (an
// answer, or its own refusal), for the content's AI session on the query
// cache, so the panel opened again shows it unconfirmed and resends it
// unchanged (same "id"); a submission goes on on the query client, so the
// panel opened again while it goes on waits for it; its result is applied to
// the editor's document only through the editor's callbacks.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useEffectEvent, useState } from 'react';

import { isServiceRefusal } from '../../api/keptRequestIds';
import { useSharedWrite } from '../../api/useSharedWrite';
import { storedAiSessionId, type WritingPanelProps } from '../../contents';
import type { MediaItem } from '../../media';
import { CloseIcon } from '../../ui/icons';
import type { GenerationRequest } from '../aiRecords';
import { aiQueryKeys, useFinished, useGeneration, useModels } from '../aiQueries';
import { aiApi } from '../aiService';
import { activeGeneration, aiSessionId, chosenModel } from '../aiStorage';
import {
  canSubmit,
  capabilityOf,
  formFromRequest,
  generationRequest,
  initialModel,
  INITIAL_WRITING_FORM,
  modelsOf,
  offered,
  qualitiesOf,
  sizesOf,
  type WritingForm,
} from '../options';
import { pendingGenerations } from '../pendingGenerations';
import { aiFailureText } from '../submission';
import { GenerationHistory } from './GenerationHistory';
import { GenerationResultView } from './GenerationResultView';
import { WritingFormView } from './WritingFormView';
import '../ai.css';

type View = 'create' | 'result' | 'history';

function sourceOf(id: string | undefined, media: ReadonlyMap<string, MediaItem>): MediaItem | null {
  if (!id) return null;
  return media.get(id) ?? { id, kind: 'image', name: '原图', size: 0, mimeType: '' };
}

export function WritingPanel(props: WritingPanelProps) {
  const { scope, contentId } = props;
  const queryClient = useQueryClient();
  const kept = pendingGenerations(queryClient, scope);
  // A request left undecided when the panel was last open: shown again, locked, with its retry.
  const [restored] = useState(() => kept.read(storedAiSessionId(scope, contentId)));
  const [view, setView] = useState<View>(() => (activeGeneration.read(scope, contentId) && !restored ? 'result' : 'create'));
  const [form, setForm] = useState<WritingForm>(() =>
    restored ? formFromRequest(restored, sourceOf(restored.sourceMediaId, props.media)) : INITIAL_WRITING_FORM,
  );
  // Read at every drawing: a submission that went on after the panel was closed may have ended it.
  const [, setRead] = useState(0);
  const pending = kept.read(storedAiSessionId(scope, contentId));
  // The stored one, as a submission that went on after the panel was closed may have set it; else this panel's own.
  const [activeHere, setActiveId] = useState(() => activeGeneration.read(scope, contentId));
  const activeId = activeGeneration.read(scope, contentId) ?? activeHere;
  const [unconfirmedHere, setUnconfirmed] = useState(restored !== null);
  const unconfirmed = unconfirmedHere && pending !== null;
  const submission = useSharedWrite(['ai-generation-submission', scope, contentId ?? 'new'], (request: GenerationRequest) =>
    aiApi.submitGeneration(request),
  );
  const [submittingHere, setSubmitting] = useState(false);
  const submitting = submittingHere || submission.running;
  const [submitError, setSubmitError] = useState<string | null>(null);

  const models = useModels(scope);
  const active = useGeneration(scope, activeId);
  const reloadHistory = () => void queryClient.invalidateQueries({ queryKey: aiQueryKeys.generations(scope, contentId) });
  useFinished(active.data?.state, reloadHistory);

  const makeActive = (id: string | null) => {
    activeGeneration.write(scope, contentId, id);
    setActiveId(id);
  };

  const setPending = (request: GenerationRequest) => {
    kept.keep(request);
    setRead((count) => count + 1);
  };

  /** The request is decided or set aside: the next submission is a new one. */
  const dropPending = (decided: GenerationRequest | null = pending) => {
    if (decided) kept.forget(decided);
    setRead((count) => count + 1);
    setUnconfirmed(false);
    setSubmitError(null);
  };

  // "AI 修改" in the editor: edit that image, starting afresh.
  // Only a new request counts, not a new render.
  const editSeq = props.editRequest?.seq;
  const startEdit = useEffectEvent(() => {
    if (!props.editRequest) return;
    setForm((current) => ({ ...current, mode: 'image', source: props.editRequest?.media ?? null, instruction: '' }));
    dropPending();
    makeActive(null);
    setView('create');
  });
  useEffect(() => startEdit(), [editSeq]);

  // The result view needs a generation to show.
  const current: View = view === 'result' && !activeId ? 'create' : view;
  const capability = capabilityOf(form.mode);
  const offeredModels = models.data ? modelsOf(models.data, capability) : undefined;
  const modelId = offeredModels?.some((model) => model.id === form.modelId)
    ? form.modelId
    : initialModel(offeredModels ?? [], chosenModel.read(scope, capability));
  const model = offeredModels?.find((each) => each.id === modelId);
  const size = offered(form.size, sizesOf(model));
  const quality = offered(form.quality, qualitiesOf(model));

  const submit = async () => {
    if (submitting || props.disabled) return;
    const request =
      pending ??
      generationRequest(
        { ...form, modelId, size, quality },
        { sessionId: aiSessionId(scope, contentId), contentId, context: props.document },
      );
    setPending(request);
    setSubmitting(true);
    setSubmitError(null);
    try {
      const record = await submission.send(request);
      queryClient.setQueryData(aiQueryKeys.generation(scope, record.id), record);
      makeActive(record.id);
      dropPending(request);
      reloadHistory();
      setView('result');
    } catch (error) {
      const message = aiFailureText(error);
      if (isServiceRefusal(error)) {
        dropPending(request);
        setSubmitError(message);
      } else {
        setUnconfirmed(true);
        setSubmitError(`${message}。点击“重试提交”确认本次请求。`);
      }
    } finally {
      setSubmitting(false);
    }
  };

  const adjust = () => {
    const input = active.data?.input;
    if (current === 'result' && input) {
      setForm(formFromRequest(input, sourceOf(input.sourceMediaId, props.media)));
    }
    setView('create');
  };

  const tabs: Array<{ view: View; label: string; onSelect(): void }> = [
    { view: 'create', label: current === 'result' ? '调整要求' : '创作', onSelect: adjust },
    ...(activeId ? [{ view: 'result' as const, label: '查看结果', onSelect: () => setView('result') }] : []),
    { view: 'history', label: '生成记录', onSelect: () => setView('history') },
  ];

  return (
    <section className="page-panel ai-panel" aria-labelledby="ai-panel-title">
      <header className="ai-panel-header">
        <h2 id="ai-panel-title">AI 创作</h2>
        <button type="button" className="icon-btn" aria-label="关闭 AI 创作" disabled={submitting} onClick={props.onClose}>
          <CloseIcon />
        </button>
      </header>
      <nav className="page-tabs ai-tabs" role="tablist" aria-label="AI 创作">
        {tabs.map((tab) => (
          <button key={tab.view} type="button" role="tab" aria-selected={current === tab.view} className="page-tab" onClick={tab.onSelect}>
            {tab.label}
          </button>
        ))}
      </nav>

      {current === 'create' ? (
        <WritingFormView
          scope={scope}
          form={form}
          models={offeredModels}
          modelsError={models.isError && !models.data ? models.error : null}
          onRetryModels={() => void models.refetch()}
          modelId={modelId}
          sizes={sizesOf(model)}
          qualities={qualitiesOf(model)}
          size={size}
          quality={quality}
          locked={props.disabled || submitting || unconfirmed}
          disabled={props.disabled}
          submitting={submitting}
          unconfirmed={unconfirmed}
          error={submitError}
          canSubmit={canSubmit({ modelId, instruction: form.instruction })}
          onChange={(update) => setForm((current) => ({ ...current, ...update }))}
          onModel={(id) => {
            chosenModel.write(scope, capability, id);
            setForm((current) => ({ ...current, modelId: id }));
          }}
          onSubmit={() => void submit()}
          onShowHistory={() => setView('history')}
        />
      ) : null}
      {current === 'result' && activeId ? (
        <GenerationResultView
          key={activeId}
          scope={scope}
          contentId={contentId}
          generationId={activeId}
          document={props.document}
          attachedIds={props.attachedIds}
          media={props.media}
          disabled={props.disabled}
          onApplyTexts={props.onApplyTexts}
          onDraftApplied={() => {
            makeActive(null);
            props.onClose();
          }}
          onAddImage={props.onAddImage}
          onImporting={props.onImporting}
        />
      ) : null}
      {current === 'history' ? (
        <GenerationHistory
          scope={scope}
          contentId={contentId}
          onChoose={(id) => {
            makeActive(id);
            setView('result');
          }}
        />
      ) : null}
    </section>
  );
}
