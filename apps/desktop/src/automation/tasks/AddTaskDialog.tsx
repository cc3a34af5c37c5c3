// "添加自动化": binds a script suited to the account to it, with its version
// policy, parameters, an optional scheduled time and where it runs.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { Select } from '../../ui/Select';
import { automationApi, scriptDisplayVersion, type AutomationTask } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { useAutomationScripts } from '../library/scriptQueries';
import { TaskDialog } from './TaskDialog';
import { ScheduleField, TargetField } from './TaskFormFields';
import { applicableScripts, isoFromField, scheduleFieldReadable, type TaskAccount } from './taskRules';
import { taskQueryKeys } from './taskQueries';
import { TaskSetupFields } from './TaskSetupFields';
import { useTaskSetup } from './useTaskSetup';
import { RetryAlert } from '../../ui/QueryState';

export interface AddTaskDialogProps {
  open: boolean;
  account: TaskAccount;
  /** The script chosen when the dialog opens (the address's "script"). */
  initialScriptId: string | null;
  onClose(): void;
  onAdded(task: AutomationTask): void;
}

export function AddTaskDialog(props: AddTaskDialogProps) {
  // Mounted only while open, so that closing resets it.
  return props.open ? <OpenAddTaskDialog {...props} /> : null;
}

function OpenAddTaskDialog({ account, initialScriptId, onClose, onAdded }: AddTaskDialogProps) {
  const scripts = useAutomationScripts();
  const client = useQueryClient();
  const [scriptId, setScriptId] = useState<string | null>(initialScriptId);
  const setup = useTaskSetup(scriptId, {
    choice: { policy: 'latest', version: 0 },
    inputs: {},
    schedule: '',
    target: 'local',
  });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const offered = applicableScripts(scripts.data ?? [], account.platform);
  const graph = setup.graph.data?.graph;

  const add = async () => {
    if (!scriptId || !graph) return;
    setBusy(true);
    setError(null);
    try {
      const task = await automationApi.createAutomationTask({
        accountId: account.id,
        scriptId,
        inputs: setup.inputs,
        scheduledAt: isoFromField(setup.schedule),
        executionTarget: setup.target,
        versionPolicy: setup.choice.policy,
        scriptVersion: setup.choice.version,
      });
      onAdded(task);
      onClose();
    } catch (failure) {
      reloadIfUnknown(() => client.invalidateQueries({ queryKey: taskQueryKeys.accountTasks(account.id) }))(failure);
      setError(automationErrorText(failure, '添加自动化失败，请重试'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <TaskDialog
      title="添加自动化"
      description={`为 ${account.displayName} 选择适用于 ${account.platform} 和通用的脚本。`}
      busy={busy}
      confirmLabel="添加到账号"
      canConfirm={!setup.uploading && Boolean(scriptId) && Boolean(graph) && scheduleFieldReadable(setup.schedule)}
      error={error}
      onConfirm={() => void add()}
      onClose={onClose}
    >
      {scripts.isError ? (
        <RetryAlert
          text={automationErrorText(scripts.error, '脚本列表读取失败')}
          onRetry={() => void scripts.refetch()}
          busy={scripts.isFetching}
        />
      ) : scripts.data && offered.length === 0 ? (
        <p className="task-field-hint">{`暂无适用脚本。先到自动化管理创建 ${account.platform} 平台的流程。`}</p>
      ) : (
        <Select
          label="选择脚本"
          value={scriptId}
          placeholder={scripts.isPending ? '正在读取脚本…' : '选择可用自动化'}
          searchable
          searchPlaceholder="搜索自动化"
          disabled={busy || !scripts.data}
          options={offered.map((script) => ({
            value: script.id,
            label: script.name,
            description: `${script.scope === 'public' ? '公开脚本' : '组织脚本'} · v${scriptDisplayVersion(script)}`,
          }))}
          onChange={(next) => {
            setScriptId(next);
            setup.setInputs({});
          }}
        />
      )}
      {scriptId ? <TaskSetupFields scriptId={scriptId} setup={setup} disabled={busy} /> : null}
      <ScheduleField value={setup.schedule} onChange={setup.setSchedule} disabled={busy} />
      <TargetField
        value={setup.target}
        onChange={setup.setTarget}
        thisComputerOnly={setup.thisComputerOnly}
        cloudDescription="无需保持本机在线；暂不支持查看或操作云端浏览器"
        cloudNote="云端模式会自动执行脚本；遇到人工接管节点时安全失败，不开放浏览器画面和操作。"
        disabled={busy}
      />
    </TaskDialog>
  );
}
