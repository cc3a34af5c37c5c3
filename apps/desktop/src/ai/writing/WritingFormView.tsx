// The writing panel's form: mode, the image being edited, model, request,
// context switch and the options of the mode.
import type { AiModel } from '../aiRecords';
import { aiFailureText } from '../submission';
import { RetryAlert } from '../../ui/QueryState';
import { SourceImage } from '../SourceImage';
import { Select } from '../../ui/Select';
import { Switch } from '../../ui/Switch';
import { LANGUAGE_LIMIT, LENGTH_LIMIT, REQUEST_LIMIT, TONE_LIMIT, type WritingForm } from '../options';
import { ErrorText } from '../../ui/ErrorText';

export interface WritingFormViewProps {
  scope: string;
  form: WritingForm;
  /** The models of the form's capability; undefined while loading. */
  models: AiModel[] | undefined;
  modelsError: unknown;
  onRetryModels(): void;
  modelId: string;
  sizes: string[];
  qualities: string[];
  size: string;
  quality: string;
  /** Inputs and the submit button are disabled. */
  locked: boolean;
  /** The editor is read-only or busy. */
  disabled: boolean;
  submitting: boolean;
  unconfirmed: boolean;
  error: string | null;
  canSubmit: boolean;
  onChange(update: Partial<WritingForm>): void;
  onModel(id: string): void;
  onSubmit(): void;
  onShowHistory(): void;
}

const PLACEHOLDERS = {
  write: '描述想写的主题，或对当前内容的修改要求，如缩短、润色、调整语气…',
  image: '描述画面主体、风格、构图和色彩…',
  edit: '例如：背景换成海边，保留人物和构图…',
};

export function WritingFormView(props: WritingFormViewProps) {
  const { form, locked, submitting, unconfirmed } = props;
  const image = form.mode === 'image';
  const editing = image && form.source !== null;
  const kindText = !image ? '文字' : editing ? '图片编辑' : '图片';
  const buttonText = submitting ? '正在提交…' : image ? '生成图片' : '生成文案';
  return (
    <div className="ai-form">
      <div className="ai-mode" role="radiogroup" aria-label="创作类型">
        {(['write', 'image'] as const).map((mode) => (
          <button
            key={mode}
            type="button"
            role="radio"
            aria-checked={form.mode === mode}
            className={`btn btn-sm${form.mode === mode ? ' btn-primary' : ''}`}
            disabled={locked}
            onClick={() => props.onChange({ mode, source: mode === 'write' ? null : form.source })}
          >
            {mode === 'write' ? '文案' : '生成图片'}
          </button>
        ))}
      </div>

      {editing && form.source ? (
        <div className="ai-source">
          <span className="field-label">原图</span>
          <SourceImage
            scope={props.scope}
            mediaId={form.source.id}
            name={form.source.name}
            loadingText="正在加载原图…"
            failedText="原图暂时无法加载"
          />
          <button type="button" className="btn btn-sm btn-ghost" disabled={locked} onClick={() => props.onChange({ source: null })}>
            取消图片修改
          </button>
        </div>
      ) : null}

      {props.modelsError ? (
        <RetryAlert text={aiFailureText(props.modelsError)} onRetry={props.onRetryModels} />
      ) : props.models === undefined ? (
        <p className="ai-muted" role="status">
          正在加载模型…
        </p>
      ) : props.models.length === 0 ? (
        <p className="alert alert-warning" role="status">
          暂无可用{kindText}模型，请联系管理员开通。
        </p>
      ) : (
        <Select
          label="模型"
          searchable
          value={props.modelId}
          options={props.models.map((model) => ({ value: model.id, label: model.name }))}
          disabled={locked}
          onChange={props.onModel}
        />
      )}

      <label className="field">
        <span className="field-label">{!image ? '创作要求' : editing ? '修改要求' : '图片描述'}</span>
        <textarea
          className="input ai-request"
          rows={5}
          maxLength={REQUEST_LIMIT}
          value={form.instruction}
          placeholder={!image ? PLACEHOLDERS.write : editing ? PLACEHOLDERS.edit : PLACEHOLDERS.image}
          disabled={locked}
          onChange={(event) => props.onChange({ instruction: event.target.value })}
        />
      </label>
      <Switch
        label="参考当前标题、正文和话题"
        checked={form.includeContext}
        disabled={locked}
        onChange={(includeContext) => props.onChange({ includeContext })}
      >
        参考当前标题、正文和话题
      </Switch>

      {image ? (
        <div className="ai-options">
          <Select
            label="尺寸 / 比例"
            value={props.size}
            options={props.sizes.map((size) => ({ value: size, label: size }))}
            disabled={locked}
            onChange={(size) => props.onChange({ size })}
          />
          <Select
            label="质量"
            value={props.quality}
            options={props.qualities.map((quality) => ({ value: quality, label: quality }))}
            disabled={locked}
            onChange={(quality) => props.onChange({ quality })}
          />
        </div>
      ) : (
        <details className="ai-options-group">
          <summary>语言与生成选项</summary>
          <div className="ai-options">
            <label className="field">
              <span className="field-label">语言</span>
              <input
                className="input"
                maxLength={LANGUAGE_LIMIT}
                value={form.language}
                disabled={locked}
                onChange={(event) => props.onChange({ language: event.target.value })}
              />
            </label>
            <label className="field">
              <span className="field-label">语气</span>
              <input
                className="input"
                maxLength={TONE_LIMIT}
                placeholder="自然、专业…"
                value={form.tone}
                disabled={locked}
                onChange={(event) => props.onChange({ tone: event.target.value })}
              />
            </label>
            <label className="field">
              <span className="field-label">篇幅</span>
              <input
                className="input"
                maxLength={LENGTH_LIMIT}
                placeholder="例如 300 字"
                value={form.length}
                disabled={locked}
                onChange={(event) => props.onChange({ length: event.target.value })}
              />
            </label>
          </div>
        </details>
      )}

      {props.error ? <ErrorText>{props.error}</ErrorText> : null}
      {unconfirmed ? (
        <div className="alert alert-warning ai-unconfirmed" role="status">
          <span>上次提交尚未确认，重试不会重复生成。</span>
          <div className="ai-actions">
            <button type="button" className="btn btn-sm btn-primary" disabled={submitting || props.disabled} onClick={props.onSubmit}>
              {submitting ? '正在提交…' : '重试提交'}
            </button>
            <button type="button" className="btn btn-sm" onClick={props.onShowHistory}>
              先查看记录
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className="btn btn-primary ai-submit" disabled={locked || !props.canSubmit} onClick={props.onSubmit}>
          {buttonText}
        </button>
      )}
    </div>
  );
}
