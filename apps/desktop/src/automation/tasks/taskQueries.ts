// The service reads of the account automation tab and their cache keys.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import { automationApi, runQueryKeys, type AutomationTask } from '../../automation-engine';
import { newestFirst, type VersionPolicy } from './taskRules';

export const taskQueryKeys = {
  accountTasks: (accountId: string) => ['automation', 'account-tasks', accountId] as const,
  taskRuns: runQueryKeys.ofTask,
  versions: (scriptId: string) => ['automation', 'script-versions', scriptId] as const,
  graph: (scriptId: string, version: number) => ['automation', 'task-graph', scriptId, version] as const,
};

const notArchived = (tasks: AutomationTask[]) => tasks.filter((task) => task.state !== 'archived');

/** The account's tasks that are not archived. */
export function useAccountTasksQuery(accountId: string) {
  return useQuery({
    queryKey: taskQueryKeys.accountTasks(accountId),
    queryFn: async () => (await automationApi.listAccountAutomationTasks(accountId))?.items ?? [],
    select: notArchived,
  });
}

/** Puts a task answer into the account's list: replaced in place, or first when new; archived ones leave. */
export function useTaskListUpdate(accountId: string) {
  const client = useQueryClient();
  return useCallback(
    (task: AutomationTask) =>
      client.setQueryData<AutomationTask[]>(taskQueryKeys.accountTasks(accountId), (tasks = []) => {
        const known = tasks.some((entry) => entry.id === task.id);
        const next = known ? tasks.map((entry) => (entry.id === task.id ? task : entry)) : [task, ...tasks];
        return next.filter((entry) => entry.state !== 'archived');
      }),
    [client, accountId],
  );
}

export function useTaskRunsQuery(taskId: string | null) {
  return useQuery({
    queryKey: taskQueryKeys.taskRuns(taskId ?? ''),
    queryFn: async () => newestFirst((await automationApi.listAutomationRunsForTask(taskId!))?.items ?? []),
    enabled: taskId !== null,
  });
}

export function useVersionsQuery(scriptId: string | null, enabled: boolean) {
  return useQuery({
    queryKey: taskQueryKeys.versions(scriptId ?? ''),
    queryFn: async () => (await automationApi.listAutomationVersions(scriptId!))?.items ?? [],
    enabled: enabled && scriptId !== null,
  });
}

/** The graph for the parameter form: the fixed version, or the latest; none for "fixed" without a version. */
export function useTaskGraphQuery(scriptId: string | null, policy: VersionPolicy, version: number) {
  const wanted = policy === 'fixed' ? version : 0;
  return useQuery({
    queryKey: taskQueryKeys.graph(scriptId ?? '', wanted),
    queryFn: () => automationApi.getAutomationScript(scriptId!, wanted || undefined),
    enabled: scriptId !== null && !(policy === 'fixed' && !version),
  });
}
