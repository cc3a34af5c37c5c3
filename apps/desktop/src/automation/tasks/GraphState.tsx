// The chosen version's graph while it loads or when it cannot be read.
import { automationErrorText } from '../runs/errorText';
import type { useTaskSetup } from './useTaskSetup';

export function GraphState({ setup }: { setup: ReturnType<typeof useTaskSetup> }) {
  if (setup.graph.isError) {
    return (
      <p className="alert alert-error" role="alert">
        {automationErrorText(setup.graph.error, '脚本读取失败')}
      </p>
    );
  }
  if (setup.graph.isFetching && !setup.graph.data) return <p className="task-field-hint">正在读取脚本…</p>;
  return null;
}
