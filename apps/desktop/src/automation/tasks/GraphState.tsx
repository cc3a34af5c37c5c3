// The chosen version's graph while it loads or when it cannot be read. No
// graph is read for a fixed version not yet chosen: nothing shows then. Both
// states are one line of the same height, so the fields under them stay put
// when a read fails.
import { failureText } from '../../foundation/failureText';
import type { useTaskSetup } from './useTaskSetup';

export function GraphState({ setup }: { setup: ReturnType<typeof useTaskSetup> }) {
  const { graph } = setup;
  if (graph.isLoading) {
    return (
      <p className="task-field-hint" role="status">
        正在读取脚本…
      </p>
    );
  }
  if (!graph.isError) return null;
  return (
    <p className="task-field-error task-graph-failure" role="alert">
      <span>{failureText(graph.error, '脚本读取失败')}</span>
      <button type="button" className="task-inline-retry" disabled={graph.isFetching} onClick={() => void graph.refetch()}>
        重试
      </button>
    </p>
  );
}
