// "任务参数定义": the script's task parameters, edited in the graph's "inputs".
import { Dialog } from '../../ui/Dialog';
import { Select } from '../../ui/Select';
import type { GraphInput, GraphInputType } from '../../automation-engine';
import { newParameter, parameterKeyProblem } from './parameterKeys';

const TYPE_OPTIONS: { value: GraphInputType; label: string }[] = [
  { value: 'string', label: '文本' },
  { value: 'number', label: '数字' },
  { value: 'boolean', label: '是/否' },
  { value: 'asset', label: '素材文件' },
];

export interface ParameterDefinitionsDialogProps {
  inputs: readonly GraphInput[];
  onChange(inputs: GraphInput[]): void;
  onClose(): void;
}

export function ParameterDefinitionsDialog({ inputs, onChange, onClose }: ParameterDefinitionsDialogProps) {
  const change = (index: number, fields: Partial<GraphInput>) =>
    onChange(inputs.map((input, at) => (at === index ? { ...input, ...fields } : input)));

  return (
    <Dialog
      open
      title="任务参数定义"
      description="节点配置中使用 $input.参数名；账号添加时自动生成表单。素材文件参数显示文件选择框，上传后可在当前电脑或云端执行。"
      className="parameter-definitions-dialog"
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" onClick={() => onChange([...inputs, newParameter(inputs)])}>
            添加参数
          </button>
          <button type="button" className="btn btn-primary" onClick={onClose}>
            完成
          </button>
        </>
      }
    >
      {inputs.length === 0 ? <p className="automation-muted">还没有任务参数。</p> : null}
      <ul className="parameter-definitions">
        {inputs.map((input, index) => {
          const keyProblem = parameterKeyProblem(inputs, index);
          return (
            <li key={index} className="parameter-definition">
              <label className="field">
                <span className="field-label">参数名</span>
                <input
                  className="input"
                  value={input.key}
                  aria-invalid={keyProblem !== null}
                  onChange={(event) => change(index, { key: event.target.value })}
                />
                {keyProblem ? (
                  <span className="parameter-key-error" role="alert">
                    {keyProblem}
                  </span>
                ) : null}
              </label>
              <label className="field">
                <span className="field-label">显示名称</span>
                <input className="input" value={input.label} onChange={(event) => change(index, { label: event.target.value })} />
              </label>
              <Select label="类型" value={input.type} options={TYPE_OPTIONS} onChange={(type) => change(index, { type })} />
              <label className="parameter-required">
                <input
                  type="checkbox"
                  checked={input.required === true}
                  onChange={(event) => change(index, { required: event.target.checked })}
                />
                必填
              </label>
              <button
                type="button"
                className="btn btn-sm btn-ghost automation-danger-text"
                onClick={() => onChange(inputs.filter((_, at) => at !== index))}
              >
                移除参数
              </button>
            </li>
          );
        })}
      </ul>
    </Dialog>
  );
}
