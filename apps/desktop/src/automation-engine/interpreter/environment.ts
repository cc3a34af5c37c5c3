// What the interpreter works with: the automation service, the shell's
// automation commands, the account start and stop roads, asset reads and the
// clock. The page's own wiring is in defaultEnvironment.ts; tests pass theirs.
import type { AutomationApi } from '../api/automationApi';
import type { RunAsset, RunLease } from '../api/records';
import type { ExecuteNodeArgs, NodeExecutionResult } from '../contract/nodeContract';
import type { Timers } from '../../foundation/timers';

/** The service's lease record of the account, as the start roads keep it. */
export interface SessionLease {
  accountId: string;
  leaseId: string;
  sessionId: string;
  deviceId: string;
  fencingToken: number;
  userDataMode?: string;
  userDataRevision?: number;
  [field: string]: unknown;
}

/** The account fields the session set-up reads. */
export interface SessionAccount {
  id: string;
  connectionMode?: string;
  networkProfileId?: string | null;
  [field: string]: unknown;
}

/** A proxy record of the organisation. */
export interface SessionProxy {
  id: string;
}

/** The account start and stop roads this interpreter reuses. */
export interface SessionRoads {
  readAccount(accountId: string): Promise<SessionAccount>;
  networkProfiles(): Promise<SessionProxy[]>;
  /** The local connection test through the account's proxy. */
  testProxy(proxy: SessionProxy): Promise<void>;
  /** Takes a lease with a new request id and stores it locally. */
  acquireLease(accountId: string): Promise<SessionLease>;
  /** The per-start heartbeat; the returned function stops it. */
  startHeartbeat(lease: SessionLease, ended: () => boolean): () => void;
  /** The stored record of the lease while it is still the stored one, else the lease. */
  currentLease(lease: SessionLease): SessionLease;
  /** One heartbeat, merged into the stored lease. */
  heartbeat(lease: SessionLease): Promise<SessionLease>;
  /** Brings the profile down (persistent leases). */
  restoreUserData(lease: SessionLease): Promise<void>;
  /** Starts the account's browser under the lease with this bootstrap address. */
  launch(account: SessionAccount, lease: SessionLease, proxy: SessionProxy | undefined, bootstrapUrl: string): Promise<void>;
  /** Reports the lease running; resolves with the stored, merged record. */
  reportRunning(lease: SessionLease): Promise<SessionLease>;
  /** clear_media_session, then stop_account with the lease. */
  stopLocalBrowser(accountId: string, lease: SessionLease): Promise<void>;
  releaseLease(lease: SessionLease, reason: 'start_failed' | 'stopped'): Promise<void>;
  forgetLease(lease: SessionLease): void;
  /** The stop flow of an account: resume, stop, commit, release "stopped". */
  stopAccount(accountId: string): Promise<void>;
}

/** The shell's automation commands; rejections arrive as errors with the shell's message. */
export interface AutomationShell {
  prepareSession(sessionId: string): Promise<string>;
  waitSession(sessionId: string): Promise<void>;
  executeNode(args: ExecuteNodeArgs): Promise<NodeExecutionResult>;
}

/** The interpreter's part of the front end's timers. */
export type Clock = Pick<Timers, 'now' | 'sleep'>;

export type InterpreterService = Pick<
  AutomationApi,
  | 'createAutomationRun'
  | 'getAutomationRun'
  | 'updateAutomationRun'
  | 'updateDirectRunStart'
  | 'recordAutomationNode'
  | 'uploadAutomationScreenshot'
  | 'uploadAutomationFailureScreenshot'
  | 'runAutomationScript'
>;

export interface InterpreterEnvironment {
  service: InterpreterService;
  shell: AutomationShell;
  roads: SessionRoads;
  readAsset(runId: string, assetId: string): Promise<RunAsset>;
  clock: Clock;
  newId(): string;
  isDesktop(): boolean;
  /** Runs `work` as one local task (the local task guard). */
  beginLocalTask(): () => void;
}

/** The lease fields the service checks on run writes. */
export function runLease(lease: SessionLease): RunLease {
  return {
    leaseId: lease.leaseId,
    sessionId: lease.sessionId,
    deviceId: lease.deviceId,
    fencingToken: lease.fencingToken,
  };
}

export type Progress = (text: string) => void;
