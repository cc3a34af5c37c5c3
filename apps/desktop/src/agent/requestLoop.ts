// The long poll for agent requests: one request at a time, each answered
// (with its failure when it failed), and a 2 s pause whenever the gateway
// itself does not answer.
import type { ToolRequest } from '../foundation/shellRecords';
import type { Timers } from '../foundation/timers';
import { activeCheck } from './activeCheck';
import { failedWith, type ExecutionResult } from './executionResult';

export const GATEWAY_RETRY_MS = 2_000;

export interface RequestLoopInput {
  /** "mcp_next_request": a request, or null after the gateway's own wait. */
  nextRequest(): Promise<ToolRequest | null>;
  /** "mcp_request_active". */
  requestActive(requestId: string): Promise<boolean>;
  /** "mcp_complete". */
  complete(requestId: string, result: ExecutionResult): Promise<unknown>;
  readToken(): string | null;
  /** Runs one request; `token` is the one stored when it was taken. */
  execute(request: ToolRequest, active: () => Promise<void>, token: string | null): Promise<ExecutionResult>;
  timers: Timers;
}

/** Starts the loop; the returned function cancels it. */
export function startRequestLoop(input: RequestLoopInput): () => void {
  const { timers } = input;
  let cancelled = false;
  let pending: { handle: unknown; resume(): void } | null = null;

  const pause = () =>
    new Promise<void>((resume) => {
      const handle = timers.setTimeout(() => {
        pending = null;
        resume();
      }, GATEWAY_RETRY_MS);
      pending = { handle, resume };
    });

  const answer = async (request: ToolRequest) => {
    const token = input.readToken();
    const active = activeCheck({
      cancelled: () => cancelled,
      token,
      readToken: input.readToken,
      now: () => timers.now(),
      deadlineAt: request.deadlineAt,
      requestActive: () => input.requestActive(request.requestId),
    });
    let result: ExecutionResult;
    try {
      result = await input.execute(request, active, token);
    } catch (failure) {
      result = failedWith(failure);
    }
    await input.complete(request.requestId, result);
  };

  void (async () => {
    while (!cancelled) {
      try {
        const request = await input.nextRequest();
        if (request) await answer(request);
      } catch {
        if (!cancelled) await pause();
      }
    }
  })();

  return () => {
    cancelled = true;
    if (pending) {
      timers.clearTimeout(pending.handle);
      pending.resume();
    }
  };
}
