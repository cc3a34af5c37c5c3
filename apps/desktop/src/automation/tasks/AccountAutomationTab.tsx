// The account detail's automation tab: the account's tasks, the chosen one
// with its controls and run history, and the dialogs to add, edit and resume.
import { useCallback, useState } from 'react';
import { useSearchParams } from 'react-router';

import { isDesktop } from '../../foundation/desktop';
import type { AutomationTask } from '../../automation-engine';
import { AddTaskDialog } from './AddTaskDialog';
import { EditTaskDialog } from './EditTaskDialog';
import { ResumeDialog } from './ResumeDialog';
import { SelectedTask, type TaskAction } from './SelectedTask';
import { TaskHistory } from './TaskHistory';
import { TaskList } from './TaskList';
import { useAccountTasksQuery, useTaskListUpdate } from './taskQueries';
import type { TaskAccount } from './taskRules';
import { usePausedHandover } from './usePausedHandover';
import { useTaskActions, type PausedTaskRun } from './useTaskActions';
import './tasks.css';
import { ErrorText } from '../../ui/ErrorText';
import { MessageSlot } from '../../ui/MessageSlot';
import { usePageState } from '../../workspace/workspaceContext';
import { figureText } from '../../ui/SummaryFigures';

export function AccountAutomationTab({ account }: { account: TaskAccount }) {
  const [params, setParams] = useSearchParams();
  const query = useAccountTasksQuery(account.id);
  const tasks = query.data;
  const updateList = useTaskListUpdate(account.id);
  const actions = useTaskActions(account.id);
  const { scheduledRunTaskId } = usePageState();
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<AutomationTask | null>(null);
  const [resuming, setResuming] = useState(false);

  const selected = tasks?.find((task) => task.id === chosenId) ?? tasks?.[0] ?? null;
  // A scheduled run of one of this account's tasks holds the account's browser here.
  const scheduledHere = scheduledRunTaskId !== null && (tasks ?? []).some((task) => task.id === scheduledRunTaskId);
  const scriptParam = params.get('script');
  const { setPaused } = actions;

  usePausedHandover(
    account.id,
    useCallback(
      (paused: PausedTaskRun) => {
        setPaused(paused);
        setChosenId(paused.taskId);
      },
      [setPaused],
    ),
  );

  const closeAdd = () => {
    setAdding(false);
    if (params.has('script')) {
      const next = new URLSearchParams(params);
      next.delete('script');
      setParams(next, { replace: true });
    }
  };

  const onAction = (action: TaskAction) => {
    if (!selected) return;
    if (action === 'run') void actions.run(selected);
    else if (action === 'resume') setResuming(true);
    else if (action === 'edit') setEditing(selected);
    else if (action === 'toggle') void actions.toggle(selected);
    else void actions.remove(selected);
  };

  return (
    <div className="task-tab">
      <div className="task-toolbar">
        <div>
          <h2>自动化脚本</h2>
          <p className="page-description">{figureText(tasks?.length)} 项配置 · 选择脚本查看执行历史</p>
        </div>
        <button
          type="button"
          className="btn btn-primary"
          disabled={actions.busy !== null || query.isPending}
          onClick={() => setAdding(true)}
        >
          添加自动化
        </button>
      </div>
      <div className="task-layout">
        <TaskList tasks={query} selectedId={selected?.id ?? null} onSelect={setChosenId} />
        <section className="task-main" aria-label="所选自动化">
          {selected ? (
            <>
              <SelectedTask
                task={selected}
                paused={actions.paused?.taskId === selected.id}
                busy={actions.busy}
                accountBusyHere={scheduledHere}
                desktop={isDesktop()}
                onAction={onAction}
              />
              <MessageSlot reserve>
                {actions.progress && actions.busy ? (
                  <p className="task-progress" role="status">
                    {actions.progress}
                  </p>
                ) : scheduledHere ? (
                  <p className="task-progress" role="status">
                    计划任务正在本机执行…
                  </p>
                ) : null}
                {actions.error ? <ErrorText>{actions.error}</ErrorText> : null}
              </MessageSlot>
              <TaskHistory key={selected.id} taskId={selected.id} />
            </>
          ) : (
            <div className="task-state">
              <p className="task-state-title">选择一个自动化脚本</p>
              <p>左侧选择脚本，查看执行历史并管理任务。</p>
            </div>
          )}
        </section>
      </div>
      <AddTaskDialog
        open={adding || scriptParam !== null}
        account={account}
        initialScriptId={scriptParam}
        onClose={closeAdd}
        onAdded={(task) => {
          updateList(task);
          setChosenId(task.id);
        }}
      />
      <EditTaskDialog task={editing} onClose={() => setEditing(null)} onSaved={updateList} />
      <ResumeDialog
        open={resuming}
        busy={actions.busy === 'resume'}
        error={actions.resumeError}
        onCancel={() => {
          setResuming(false);
          actions.clearResumeError();
        }}
        onConfirm={() => {
          void actions.resume().then((done) => {
            if (done) setResuming(false);
          });
        }}
      />
    </div>
  );
}
