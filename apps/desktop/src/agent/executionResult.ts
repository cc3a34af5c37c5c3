// The answer to one agent request, as "mcp_complete" carries it.
import { UnknownOutcome } from '../api/unknownOutcome';
import { errorMessage } from '../foundation/errorMessage';
import { AGENT_MESSAGES } from './messages';

export interface ExecutionResult {
  /** "finished" on success; a browser tool passes the extension's state on unchanged. */
  state: string;
  output?: unknown;
  errorCode?: string;
  message?: string;
  [key: string]: unknown;
}

export const DESKTOP_OPERATION_FAILED = 'desktop_operation_failed';
export const UNKNOWN_RESULT = 'unknown_result';

export function finished(output: unknown): ExecutionResult {
  return { state: 'finished', output };
}

/**
 * Any failure of the executor as its answer. A write whose request left and
 * whose answer never came may have been stored: the agent is told that its
 * outcome is unknown, not that it failed and may be tried again.
 */
export function failedWith(failure: unknown): ExecutionResult {
  if (failure instanceof UnknownOutcome) return { state: 'failed', errorCode: UNKNOWN_RESULT, message: AGENT_MESSAGES.unknownResult };
  return { state: 'failed', errorCode: DESKTOP_OPERATION_FAILED, message: errorMessage(failure) };
}
