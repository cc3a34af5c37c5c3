// The form of a script's task parameters, shown wherever a run or a task
// gets its inputs. Asset parameters upload the picked file to the content
// library; the media id becomes the value.
import { useEffect, useId, useRef, useState, type ChangeEvent, type ReactNode } from 'react';

import { RepickedUpload, uploadMedia } from '../../media';
import { Select } from '../../ui/Select';
import type { GraphInput, RunInputs } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { ASSET_ACCEPT, assetFileProblem, booleanChoice, booleanFromChoice, numberValue } from './parameterValues';
import './parameters.css';

export interface TaskParameterFormProps {
  inputs: readonly GraphInput[] | undefined;
  values: RunInputs;
  onChange(values: RunInputs): void;
  disabled?: boolean;
  /** Told when an upload begins and ends; the form is disabled meanwhile. */
  onUploadingChange?(uploading: boolean): void;
}

const BOOLEAN_OPTIONS = [
  { value: '', label: '请选择' },
  { value: 'true', label: '是' },
  { value: 'false', label: '否' },
] as const;

export function TaskParameterForm({ inputs, values, onChange, disabled = false, onUploadingChange }: TaskParameterFormProps) {
  const [uploading, setUploading] = useState<string | null>(null);
  const latest = useRef({ values, onChange });
  latest.current = { values, onChange };
  const uploadingChanged = useRef(onUploadingChange);
  uploadingChanged.current = onUploadingChange;

  useEffect(() => {
    uploadingChanged.current?.(uploading !== null);
  }, [uploading]);

  if (!inputs || inputs.length === 0) return null;

  const set = (key: string, value: unknown) => latest.current.onChange({ ...latest.current.values, [key]: value });

  return (
    <fieldset className="task-parameters" disabled={disabled || uploading !== null}>
      <legend className="task-parameters-title">{`任务参数 （${inputs.length} 项）`}</legend>
      <p className="task-parameters-help">以下参数由所选脚本定义，用于本账号的自动化任务。标有 * 的为必填项。</p>
      {inputs.map((input) => (
        <ParameterField
          key={input.key}
          input={input}
          value={values[input.key]}
          disabled={disabled || uploading !== null}
          onValue={(value) => set(input.key, value)}
          onUploading={(active) => setUploading(active ? input.key : null)}
          uploading={uploading === input.key}
        />
      ))}
    </fieldset>
  );
}

interface FieldProps {
  input: GraphInput;
  value: unknown;
  disabled: boolean;
  uploading: boolean;
  onValue(value: unknown): void;
  onUploading(active: boolean): void;
}

function ParameterField({ input, value, disabled, uploading, onValue, onUploading }: FieldProps) {
  const id = useId();
  const descriptionId = `${id}-description`;
  const label = `${input.label || input.key}${input.required ? ' *' : ''}`;
  const description = input.description ? (
    <span id={descriptionId} className="task-parameter-description">
      {input.description}
    </span>
  ) : null;
  const describedBy = input.description ? descriptionId : undefined;

  if (input.type === 'boolean') {
    return (
      <div className="field task-parameter">
        <Select
          label={label}
          ariaDescribedBy={describedBy}
          value={booleanChoice(value)}
          options={BOOLEAN_OPTIONS}
          disabled={disabled}
          onChange={(choice) => onValue(booleanFromChoice(choice))}
        />
        {description}
      </div>
    );
  }
  if (input.type === 'asset') {
    return (
      <AssetField
        label={label}
        value={value}
        disabled={disabled}
        uploading={uploading}
        description={description}
        describedBy={describedBy}
        onValue={onValue}
        onUploading={onUploading}
      />
    );
  }
  const numeric = input.type === 'number';
  return (
    <label className="field task-parameter">
      <span className="field-label">{label}</span>
      <input
        className="input"
        type={numeric ? 'number' : 'text'}
        value={value === undefined || value === null ? '' : String(value)}
        required={input.required}
        aria-describedby={describedBy}
        onChange={(event) => onValue(numeric ? numberValue(event.target.value) : event.target.value)}
      />
      {description}
    </label>
  );
}

interface AssetFieldProps {
  label: string;
  value: unknown;
  disabled: boolean;
  uploading: boolean;
  description: ReactNode;
  describedBy: string | undefined;
  onValue(value: unknown): void;
  onUploading(active: boolean): void;
}

function AssetField({ label, value, disabled, uploading, description, describedBy, onValue, onUploading }: AssetFieldProps) {
  const [picked, setPicked] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [upload] = useState(() => new RepickedUpload());

  const pick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    const refusal = assetFileProblem(file);
    setProblem(refusal);
    if (refusal) return;
    onUploading(true);
    try {
      const media = await uploadMedia(file, undefined, undefined, upload.mediaIdFor(file));
      upload.finished();
      setPicked(file.name);
      onValue(media.id);
    } catch (error) {
      setProblem(automationErrorText(error, '素材上传失败，请重试'));
    } finally {
      onUploading(false);
    }
  };

  const bound = typeof value === 'string' && value !== '';
  const status = uploading
    ? '正在上传素材…'
    : picked && bound
      ? `已选择：${picked}`
      : bound
        ? '已绑定素材，可选择文件替换。'
        : '支持图片、视频和 PDF，单个文件不超过 20 MB。';

  return (
    <label className="field task-parameter">
      <span className="field-label">{label}</span>
      <input
        className="task-parameter-file"
        type="file"
        accept={ASSET_ACCEPT}
        disabled={disabled}
        aria-describedby={describedBy}
        onChange={(event) => void pick(event)}
      />
      <span className="task-parameter-status" role="status">
        {status}
      </span>
      {problem ? (
        <span className="alert alert-error" role="alert">
          {problem}
        </span>
      ) : null}
      {description}
    </label>
  );
}
