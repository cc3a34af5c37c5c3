// The fields the add and edit dialogs share: the scheduled time and where the
// task runs.
import { TypedDateInput, type TypedDateLine } from '../../ui/TypedDateInput';
import { useNow } from '../../ui/useNow';
import { ChoiceCards } from './ChoiceCards';
import { scheduleFieldExample, scheduleFieldReadable, scheduleHasPassed, TAKEOVER_CLOUD_NOTE, type ExecutionTarget } from './taskRules';

/** How often the field looks at the time again (its example, a time that has passed). */
const CLOCK_PERIOD_MS = 15_000;

export function ScheduleField({
  value,
  stored,
  onChange,
  hint,
  disabled,
}: {
  value: string;
  /** The task's own time while the field is untouched: a time saved before says nothing of a run to come. */
  stored?: string;
  onChange(value: string): void;
  hint?: string;
  disabled?: boolean;
}) {
  const now = useNow(CLOCK_PERIOD_MS);
  const example = scheduleFieldExample(now);
  const line: TypedDateLine | null = !scheduleFieldReadable(value)
    ? { kind: 'alert', className: 'task-field-error', text: `请按“${example}”的格式填写年/月/日 时:分` }
    : value !== stored && scheduleHasPassed(value, now)
      ? { kind: 'status', className: 'task-field-warning', text: '该时间已过，保存后任务会立即执行。' }
      : hint
        ? { kind: 'hint', className: 'task-field-hint', text: hint }
        : null;
  return (
    <TypedDateInput
      label="计划执行时间（可选）"
      className="task-field"
      example={example}
      value={value}
      onChange={onChange}
      line={line}
      disabled={disabled}
    />
  );
}

export interface TargetFieldProps {
  value: ExecutionTarget;
  onChange(value: ExecutionTarget): void;
  /** The graph has a human.takeover node: only this computer. */
  thisComputerOnly: boolean;
  cloudDescription: string;
  /** Shown while the cloud is chosen. */
  cloudNote?: string;
  disabled?: boolean;
}

export function TargetField({ value, onChange, thisComputerOnly, cloudDescription, cloudNote, disabled }: TargetFieldProps) {
  return (
    <div className="task-field">
      <ChoiceCards<ExecutionTarget>
        legend="执行位置"
        value={value}
        choices={[
          { value: 'local', label: '当前电脑', description: '需保持桌面客户端在线' },
          { value: 'cloud', label: '云端自动执行', description: cloudDescription, disabled: thisComputerOnly },
        ]}
        onChange={onChange}
        disabled={disabled}
      />
      {thisComputerOnly ? <p className="task-field-hint">{TAKEOVER_CLOUD_NOTE}</p> : null}
      {value === 'cloud' && cloudNote ? <p className="alert alert-warning">{cloudNote}</p> : null}
    </div>
  );
}
