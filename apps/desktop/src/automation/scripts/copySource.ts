// What "修改并另存" hands to the new-script editor through the history state.
import type { AutomationScript } from '../../automation-engine';

export interface CopySource {
  script: AutomationScript;
}

/** The copy source in a location's state, if it carries a usable one. */
export function copySourceOf(state: unknown): CopySource | null {
  const source = (state as { copySource?: CopySource } | null)?.copySource;
  return source?.script?.id && source.script.graph ? source : null;
}
