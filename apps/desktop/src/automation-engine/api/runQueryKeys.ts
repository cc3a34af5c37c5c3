// The query cache keys of the run lists: a task's run history and a script's
// runs. The pages read them; a run that ends anywhere (a scheduled one
// included) refreshes them by these keys.
export const runQueryKeys = {
  ofTask: (taskId: string) => ['automation', 'task-runs', taskId] as const,
  ofScript: (scriptId: string) => ['automation', 'script-runs', scriptId] as const,
};
