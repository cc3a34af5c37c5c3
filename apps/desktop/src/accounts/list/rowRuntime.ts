// What the account list needs of this device's account browsers: pending
// accounts, stored leases, the start and stop with their last errors, and
// recover.
import type { Account } from "../accountRecord";

export interface RowRuntime {
  isPending(accountId: string): boolean;
  hasStoredLease(accountId: string): boolean;
  start(account: Account): void;
  stop(accountId: string): void;
  startError: string | null;
  /** The last failed stop and its account. */
  stopError: { accountId: string; message: string } | null;
  recover(accountId: string): Promise<unknown>;
}

const NOT_READY = "本机启动尚未就绪";

/** Placeholder until the start and stop roads are on this branch. */
export function useRowRuntime(): RowRuntime {
  return {
    isPending: () => false,
    hasStoredLease: () => false,
    start: () => undefined,
    stop: () => undefined,
    startError: null,
    stopError: null,
    recover: () => Promise.reject(new Error(NOT_READY)),
  };
}
