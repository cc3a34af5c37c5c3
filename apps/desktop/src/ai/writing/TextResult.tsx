// A text result and the safe ways to apply it: a draft as a whole or field by
// field, a plain text as the body. A field or document changed since the
// generation started is compared first, and a confirmation is checked again
// against the document the comparison showed.
import { useState } from 'react';

import { joinTags, type AiField, type AiText } from '../../contents';
import { ActionMenu } from '../../ui/ActionMenu';
import type { DocumentContext } from '../aiRecords';
import {
  bodyRefusal,
  documentText,
  DOCUMENT_CHANGED_AGAIN,
  FIELD_CHANGED_AGAIN,
  FIELD_LABELS,
  fieldStep,
  fieldText,
  hashtagLine,
  sameDocument,
  sameField,
  appliedNotice,
} from '../applyRules';
import type { Notice } from './notice';

type Comparison =
  { kind: 'draft'; shown: DocumentContext; again: boolean } | { kind: 'field'; field: AiField; shown: DocumentContext; again: boolean };

export interface TextResultProps {
  generationId: string;
  /** The draft, or null for a text the service could not structure (used as the body). */
  generated: DocumentContext;
  structured: boolean;
  /** The document the generation started from. */
  context: DocumentContext;
  /** The editor's document now. */
  document: DocumentContext;
  disabled: boolean;
  onApplyTexts(texts: AiText[]): void;
  /** The whole draft was applied. */
  onDraftApplied(): void;
  onNotice(notice: Notice): void;
}

export function TextResult(props: TextResultProps) {
  const { generated, document, disabled } = props;
  const [comparison, setComparison] = useState<Comparison | null>(null);

  const textOf = (field: AiField) => (field === 'hashtags' ? joinTags(generated.hashtags) : generated[field]);
  const apply = (field: AiField, append = false): AiText => ({ field, text: textOf(field), generationId: props.generationId, append });

  const applyDraft = () => {
    const refusal = bodyRefusal(document.body, generated.body, false);
    if (refusal) return props.onNotice({ text: refusal, error: true });
    if (!sameDocument(props.context, document)) return setComparison({ kind: 'draft', shown: document, again: false });
    applyWholeDraft();
  };
  const applyWholeDraft = () => {
    setComparison(null);
    props.onApplyTexts([apply('title'), apply('body'), apply('hashtags')]);
    props.onDraftApplied();
  };

  const applyField = (field: AiField, append = false) => {
    const step = fieldStep(field, textOf(field), append, props.context, document);
    if ('refused' in step) return props.onNotice({ text: step.refused, error: true });
    if ('compare' in step) return setComparison({ kind: 'field', field, shown: document, again: false });
    setComparison(null);
    props.onApplyTexts([apply(field, append)]);
    props.onNotice({ text: appliedNotice(field, false), error: false });
  };

  const confirm = () => {
    if (!comparison) return;
    if (comparison.kind === 'draft') {
      if (!sameDocument(comparison.shown, document)) return setComparison({ ...comparison, shown: document, again: true });
      return applyWholeDraft();
    }
    if (!sameField(comparison.shown, document, comparison.field)) return setComparison({ ...comparison, shown: document, again: true });
    setComparison(null);
    props.onApplyTexts([apply(comparison.field)]);
    props.onNotice({ text: appliedNotice(comparison.field, true), error: false });
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(generated.body);
      props.onNotice({ text: '已复制原文。', error: false });
    } catch {
      props.onNotice({ text: '复制失败，请手动选择原文复制。', error: true });
    }
  };

  if (comparison) {
    const draft = comparison.kind === 'draft';
    const label = draft ? '' : FIELD_LABELS[comparison.field];
    return (
      <section className="ai-compare" aria-label="对比差异">
        <h3>{draft ? '生成期间内容有修改' : `${label}已在生成期间修改`}</h3>
        {comparison.again ? (
          <p className="alert alert-warning" role="alert">
            {draft ? DOCUMENT_CHANGED_AGAIN : FIELD_CHANGED_AGAIN}
          </p>
        ) : null}
        <div className="ai-compare-columns">
          <div>
            <h4>{draft ? '当前文案' : '当前内容'}</h4>
            <p className="ai-text" data-testid="compare-current">
              {draft ? documentText(comparison.shown) : fieldText(comparison.shown, comparison.field)}
            </p>
          </div>
          <div>
            <h4>{draft ? '生成文案' : '生成结果'}</h4>
            <p className="ai-text" data-testid="compare-generated">
              {draft ? documentText(generated) : fieldText(generated, comparison.field)}
            </p>
          </div>
        </div>
        <div className="ai-actions">
          <button type="button" className="btn btn-primary btn-sm" disabled={disabled} onClick={confirm}>
            {draft ? '确认替换文案' : `确认替换${label}`}
          </button>
          <button type="button" className="btn btn-sm" onClick={() => setComparison(null)}>
            保留当前内容
          </button>
        </div>
      </section>
    );
  }

  if (!props.structured) {
    return (
      <section className="ai-text-result">
        <p className="ai-muted">可将以下内容作为正文使用。</p>
        <p className="ai-text" data-testid="result-text">
          {generated.body}
        </p>
        <div className="ai-actions">
          <button type="button" className="btn btn-primary btn-sm" disabled={disabled} onClick={() => applyField('body')}>
            作为正文采用
          </button>
          <button type="button" className="btn btn-sm" onClick={() => void copy()}>
            复制原文
          </button>
        </div>
      </section>
    );
  }

  return (
    <section className="ai-text-result">
      <p className="ai-draft-title" data-testid="draft-title">
        {generated.title}
      </p>
      <p className="ai-text" data-testid="draft-body">
        {generated.body}
      </p>
      <p className="ai-hashtags" data-testid="draft-hashtags">
        {hashtagLine(generated.hashtags)}
      </p>
      <div className="ai-actions">
        <button type="button" className="btn btn-primary btn-sm" disabled={disabled} onClick={applyDraft}>
          采用文案
        </button>
        <ActionMenu
          label="更多采用方式"
          actions={[
            ...(['title', 'body', 'hashtags'] as const).map((field) => ({
              label: `仅采用${FIELD_LABELS[field]}`,
              disabled,
              onSelect: () => applyField(field),
            })),
            { label: '追加到正文', disabled, onSelect: () => applyField('body', true) },
          ]}
        />
      </div>
    </section>
  );
}
