// The chosen version's graph while it loads or when it cannot be read. No
// graph is read for a fixed version not yet chosen: nothing shows then.
import { QueryState } from '../../ui/QueryState';
import type { useTaskSetup } from './useTaskSetup';

export function GraphState({ setup }: { setup: ReturnType<typeof useTaskSetup> }) {
  const { graph } = setup;
  return (
    <QueryState
      query={{
        isPending: graph.isLoading,
        isError: graph.isError,
        isFetching: graph.isFetching,
        error: graph.error,
        data: graph.data,
        refetch: graph.refetch,
      }}
      className="task-field-hint"
      loading="正在读取脚本…"
      failure="脚本读取失败"
      inline
      retryWhileFetching
    />
  );
}
