// The answer to one agent request, as "mcp_complete" carries it.
import { errorMessage } from '../foundation/errorMessage';

export interface ExecutionResult {
  /** "finished" on success; a browser tool passes the extension's state on unchanged. */
  state: string;
  output?: unknown;
  errorCode?: string;
  message?: string;
  [key: string]: unknown;
}

export const DESKTOP_OPERATION_FAILED = 'desktop_operation_failed';

export function finished(output: unknown): ExecutionResult {
  return { state: 'finished', output };
}

/** Any failure of the executor as its answer. */
export function failedWith(failure: unknown): ExecutionResult {
  return { state: 'failed', errorCode: DESKTOP_OPERATION_FAILED, message: errorMessage(failure) };
}
