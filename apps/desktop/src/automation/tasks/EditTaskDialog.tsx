// "编辑自动化": a task's version policy, parameters, scheduled time, target
// and state.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { automationApi } from '../../automation-engine';
import type { AutomationTask } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { ChoiceCards } from './ChoiceCards';
import { TaskDialog } from './TaskDialog';
import { ScheduleField, TargetField } from './TaskFormFields';
import { editedScheduledAt, localFieldValue, scheduleFieldReadable } from './taskRules';
import { TaskSetupFields } from './TaskSetupFields';
import { useTaskSetup } from './useTaskSetup';
import { taskQueryKeys } from './taskQueries';

export interface EditTaskDialogProps {
  task: AutomationTask | null;
  onClose(): void;
  onSaved(task: AutomationTask): void;
}

export function EditTaskDialog({ task, onClose, onSaved }: EditTaskDialogProps) {
  return task ? <OpenEditTaskDialog key={task.id} task={task} onClose={onClose} onSaved={onSaved} /> : null;
}

type EditableState = 'enabled' | 'paused';

const STATES = [
  { value: 'enabled' as const, label: '已启用' },
  { value: 'paused' as const, label: '已暂停' },
];

function OpenEditTaskDialog({ task, onClose, onSaved }: EditTaskDialogProps & { task: AutomationTask }) {
  const setup = useTaskSetup(task.scriptId, {
    choice: { policy: task.versionPolicy, version: task.scriptVersion },
    inputs: task.inputs ?? {},
    schedule: localFieldValue(task.scheduledAt),
    target: task.executionTarget,
  });
  const [state, setState] = useState<EditableState>(task.state === 'paused' ? 'paused' : 'enabled');
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { policy, version } = setup.choice;

  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      const saved = await automationApi.updateAutomationTask(task.id, {
        versionPolicy: policy,
        scriptVersion: version,
        inputs: setup.inputs,
        scheduledAt: editedScheduledAt(task.scheduledAt, setup.scheduleTouched, setup.schedule),
        executionTarget: setup.target,
        state,
      });
      onSaved(saved);
      onClose();
    } catch (failure) {
      reloadIfUnknown(() => client.invalidateQueries({ queryKey: taskQueryKeys.accountTasks(task.accountId) }))(failure);
      setError(automationErrorText(failure, '保存自动化失败，请重试'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <TaskDialog
      title="编辑自动化"
      description={task.scriptName}
      busy={busy}
      confirmLabel="保存"
      canConfirm={
        !setup.uploading && Boolean(setup.graph.data?.graph) && !(policy === 'fixed' && !version) && scheduleFieldReadable(setup.schedule)
      }
      error={error}
      onConfirm={() => void save()}
      onClose={onClose}
    >
      <TaskSetupFields scriptId={task.scriptId} setup={setup} disabled={busy} />
      <ScheduleField
        value={setup.schedule}
        stored={setup.scheduleTouched ? undefined : setup.schedule}
        onChange={setup.setSchedule}
        hint="留空则仅手动执行。"
        disabled={busy}
      />
      <TargetField
        value={setup.target}
        onChange={setup.setTarget}
        thisComputerOnly={setup.thisComputerOnly}
        cloudDescription="无需保持本机在线"
        disabled={busy}
      />
      <div className="task-field">
        <ChoiceCards<EditableState> legend="任务状态" value={state} choices={STATES} onChange={setState} disabled={busy} />
        <p className="task-field-hint">暂停后不会按计划执行，也无法手动运行</p>
      </div>
    </TaskDialog>
  );
}
