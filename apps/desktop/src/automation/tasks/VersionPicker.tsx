// "版本策略": follow the latest published version, or hold one listed version.
import { useEffect } from 'react';

import { Select } from '../../ui/Select';
import { automationErrorText } from '../runs/errorText';
import { ChoiceCards, type Choice } from './ChoiceCards';
import { useVersionsQuery } from './taskQueries';
import { heldVersion, type VersionPolicy } from './taskRules';
import { RetryAlert } from '../../ui/QueryState';

export interface VersionChoice {
  policy: VersionPolicy;
  version: number;
}

export interface VersionPickerProps extends VersionChoice {
  scriptId: string | null;
  onChange(choice: VersionChoice): void;
  disabled?: boolean;
}

const POLICIES: Choice<VersionPolicy>[] = [
  { value: 'latest', label: '跟随最新版本', description: '每次执行采用最新已发布版本' },
  { value: 'fixed', label: '固定版本', description: '后续发布不会改变执行版本' },
];

export function VersionPicker({ scriptId, policy, version, onChange, disabled = false }: VersionPickerProps) {
  const versions = useVersionsQuery(scriptId, policy === 'fixed');
  const listed = versions.data;

  // A held version missing from the list gives way to the first listed one.
  useEffect(() => {
    if (policy !== 'fixed' || !listed) return;
    const held = heldVersion(listed, version);
    if (held !== version) onChange({ policy, version: held });
  }, [policy, version, listed, onChange]);

  return (
    <div className="task-field">
      <ChoiceCards
        legend="版本策略"
        value={policy}
        choices={POLICIES}
        onChange={(next) => onChange({ policy: next, version })}
        disabled={disabled}
      />
      {policy === 'fixed' ? (
        <Select<number>
          label="脚本版本"
          value={version || null}
          placeholder={versions.isPending ? '正在读取版本…' : '请选择版本'}
          options={(listed ?? []).map((entry) => ({ value: entry.version, label: `v${entry.sourceVersion ?? entry.version}` }))}
          onChange={(next) => onChange({ policy, version: next })}
          disabled={disabled || !listed}
        />
      ) : null}
      {versions.isError ? (
        <RetryAlert
          text={automationErrorText(versions.error, '脚本版本读取失败')}
          onRetry={() => void versions.refetch()}
          busy={versions.isFetching}
        />
      ) : null}
    </div>
  );
}
