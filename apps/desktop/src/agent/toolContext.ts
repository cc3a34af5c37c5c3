// What `executeToolRequest` is given: every outside operation of one request,
// so that the dispatcher holds no wiring (tests hand it fakes).
import type { LeaseRecord, StartAccount } from '../accounts';
import type { Identity as Principal } from '../workspace/identity';
import type { RuntimeSnapshot } from '../foundation/shellRecords';

export type { Principal };

/** The service's account record, the fields the executor reads (and the start needs). */
export interface AgentAccount extends StartAccount {
  displayName: string;
  state: string;
  organizationId: string;
  accessRole?: string | null;
  [field: string]: unknown;
}

export interface AccountPage {
  items: AgentAccount[];
  nextCursor?: string | null;
}

/** A media file ready for an upload node. */
export interface MediaAsset {
  dataUrl: string;
  filename: string;
}

export interface ExecuteNode {
  sessionId: string;
  commandId: string;
  node: { type: string; config: Record<string, unknown> };
  /** ISO 8601. */
  deadlineAt: string;
}

export type ToolArguments = Record<string, unknown>;

export interface ToolContext {
  /** Resolves while the request is still worth working on; fails otherwise. */
  active(): Promise<void>;
  me(): Promise<Principal>;
  account(accountId: string): Promise<AgentAccount>;
  accounts(query: { limit: number; cursor?: string; search?: string }): Promise<AccountPage>;
  lease(accountId: string): LeaseRecord | undefined;
  snapshots(): Promise<RuntimeSnapshot[]>;
  start(account: AgentAccount, options: { agentMode: true; headless?: true }): Promise<unknown>;
  stop(accountId: string): Promise<unknown>;
  startSession(args: ToolArguments, active: () => Promise<void>): Promise<unknown>;
  listSessions(): Promise<unknown>;
  stopSession(sessionId: string): Promise<unknown>;
  paired(sessionId: string): Promise<unknown>;
  execute(call: ExecuteNode): Promise<unknown>;
  content(tool: string, args: ToolArguments): Promise<unknown>;
  automation(tool: string, args: ToolArguments): Promise<unknown>;
  media(mediaId: string): Promise<MediaAsset>;
  /** Milliseconds since the epoch. */
  now(): number;
}
