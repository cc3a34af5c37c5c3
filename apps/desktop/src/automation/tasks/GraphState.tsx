// The chosen version's graph while it loads or when it cannot be read.
import { automationErrorText } from '../runs/errorText';
import type { useTaskSetup } from './useTaskSetup';
import { ErrorText } from '../../ui/ErrorText';

export function GraphState({ setup }: { setup: ReturnType<typeof useTaskSetup> }) {
  if (setup.graph.isError) {
    return <ErrorText>{automationErrorText(setup.graph.error, '脚本读取失败')}</ErrorText>;
  }
  if (setup.graph.isFetching && !setup.graph.data) return <p className="task-field-hint">正在读取脚本…</p>;
  return null;
}
