// The image studio's form (writers only): model, description or change
// request, size, quality and count. Locked while a request is sent or waits
// for its confirmation; a waiting request is shown as it was sent.
import { useState } from 'react';

import { Select } from '../../ui/Select';
import type { AiModel, OperationRequest } from '../aiRecords';
import {
  countChoices,
  initialModel,
  offered,
  operationRequest,
  qualitiesOf,
  REQUEST_LIMIT,
  sizesOf,
  type StudioForm as Form,
} from '../options';
import { aiFailureText } from '../submission';
import { RetryAlert } from '../../ui/QueryState';
import { ErrorText } from '../../ui/ErrorText';

export interface StudioFormProps {
  models: AiModel[] | undefined;
  modelsError: unknown;
  onRetryModels(): void;
  sourceId: string | null;
  pending: OperationRequest | null;
  submitting: boolean;
  error: string | null;
  onSubmit(fresh: () => OperationRequest): void;
}

export function StudioForm({ models, modelsError, onRetryModels, sourceId, pending, submitting, error, onSubmit }: StudioFormProps) {
  const [form, setForm] = useState<Form>({ modelId: '', prompt: '', size: '', quality: '', images: 1 });
  const editing = sourceId !== null;
  const offeredModels = models ?? [];
  const modelId = pending?.modelId ?? initialModel(offeredModels, form.modelId);
  const model = offeredModels.find((each) => each.id === modelId);
  const shown: Form = pending
    ? { modelId, prompt: pending.prompt, size: pending.size, quality: pending.quality, images: pending.images }
    : {
        modelId,
        prompt: form.prompt,
        size: offered(form.size, sizesOf(model)),
        quality: offered(form.quality, qualitiesOf(model)),
        images: countChoices(model).includes(form.images) ? form.images : 1,
      };
  const locked = submitting || pending !== null;
  const update = (change: Partial<Form>) => setForm((current) => ({ ...current, ...change }));

  let modelControl;
  if (modelsError && !models) {
    modelControl = <RetryAlert text={aiFailureText(modelsError)} onRetry={onRetryModels} />;
  } else if (!models) {
    modelControl = (
      <p className="ai-muted" role="status">
        正在加载模型…
      </p>
    );
  } else if (models.length === 0) {
    modelControl = (
      <p className="alert alert-warning" role="status">
        暂无可用图片模型，请联系管理员配置。
      </p>
    );
  } else {
    modelControl = (
      <Select
        label="图片模型"
        searchable
        value={modelId}
        options={models.map((each) => ({ value: each.id, label: each.name }))}
        disabled={locked}
        onChange={(id) => update({ modelId: id })}
      />
    );
  }

  const buttonText = submitting ? '正在提交…' : pending ? '重试提交' : editing ? '生成修改版' : '生成图片';
  const ready = pending !== null || (modelId !== '' && shown.prompt.trim() !== '');
  return (
    <div className="ai-form">
      {modelControl}
      <label className="field">
        <span className="field-label">{editing ? '修改要求' : '图片描述'}</span>
        <textarea
          className="input ai-request"
          rows={5}
          maxLength={REQUEST_LIMIT}
          value={shown.prompt}
          placeholder={editing ? '例如：背景换成海边，保留人物和构图' : '描述画面主体、风格、构图和色彩'}
          disabled={locked}
          onChange={(event) => update({ prompt: event.target.value })}
        />
      </label>
      <div className="ai-options">
        <Select
          label="尺寸 / 比例"
          value={shown.size}
          options={(pending ? [pending.size] : sizesOf(model)).map((size) => ({ value: size, label: size }))}
          disabled={locked}
          onChange={(size) => update({ size })}
        />
        <Select
          label="质量"
          value={shown.quality}
          options={(pending ? [pending.quality] : qualitiesOf(model)).map((quality) => ({ value: quality, label: quality }))}
          disabled={locked}
          onChange={(quality) => update({ quality })}
        />
        <Select
          label="生成张数"
          value={shown.images}
          options={(pending ? [pending.images] : countChoices(model)).map((n) => ({ value: n, label: `${n} 张` }))}
          disabled={locked}
          onChange={(images) => update({ images })}
        />
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
      {pending ? (
        <p className="alert alert-warning" role="status">
          上次提交尚未确认。重试将复用原请求，不会重复生成。
        </p>
      ) : null}
      <button
        type="button"
        className="btn btn-primary ai-submit"
        disabled={submitting || !ready}
        onClick={() => onSubmit(() => operationRequest(shown, sourceId))}
      >
        {buttonText}
      </button>
    </div>
  );
}
