// The records the shell's commands take and give back, as JSON on the bridge.

/** A command's rejection value: a {code, message} object or a plain text. */
export interface CommandError {
  code: string;
  message: string;
}

/** The connection a browser goes out through: direct, or one proxy record. */
export type ConnectionConfig =
  | { mode: 'direct' }
  | {
      mode: 'proxy';
      profile_id: string;
      revision: number;
      proxy_type: 'http' | 'https' | 'socks5';
      host: string;
      port: number;
      username: string | null;
      password: string | null;
    };

/** The lease under which an account's browser runs. */
export interface LeaseBinding {
  leaseId: string;
  sessionId: string;
  deviceId: string;
  fencingToken: number;
}

export type EnvironmentOs = 'macos' | 'windows';

/** Everything the shell needs to start one browser. */
export interface StartAccountRequest {
  fingerprintSeed: string | null;
  userDataMode?: 'persistent' | 'ephemeral';
  accountId: string;
  platform: string;
  environmentOs: EnvironmentOs;
  fingerprintConfig: Record<string, unknown>;
  fingerprintDigest: string;
  userDataPath: string;
  cachePath: string;
  downloadPath: string;
  connection: ConnectionConfig;
  lease: LeaseBinding;
  automationBootstrapUrl: string | null;
  authorizationUrl: string | null;
  startupUrl: string | null;
  extensionPaths?: string[];
  headless?: boolean;
}

/** "starting" and "running" count as a browser still in use. */
export type RuntimeStatus = 'starting' | 'running' | 'exited' | 'stopped';

export interface RuntimeSnapshot {
  accountId: string;
  status: RuntimeStatus;
  leaseId: string;
  sessionId: string;
  fencingToken: number;
}

export interface EphemeralSessionSnapshot {
  sessionId: string;
  status: RuntimeStatus;
  headless: boolean;
  environmentOs: EnvironmentOs;
  fingerprintId: string;
  idleTimeoutSecs: number;
  expiresAtMs: number;
}

/** A browser extension the service offers; further members are ignored. */
export interface BrowserExtensionPackage {
  name: string;
  sha256: string;
  sizeBytes: number;
  downloadUrl: string;
}

/** The signed-in person the agent gateway serves. */
export interface Identity {
  userId: string;
  organizationId: string;
}

/** One agent call waiting for the front end. */
export interface ToolRequest {
  requestId: string;
  tool: string;
  arguments: Record<string, unknown>;
  identity: Identity;
  deadlineAt: number;
}

export interface McpStatus {
  ready: boolean;
  clients: Array<{ name: string; active: boolean }>;
}

export type McpClient = 'claude' | 'codex' | 'other' | 'api';

/** The screenshot written as evidence of a failed automation step. */
export interface AutomationEvidence {
  path: string;
  sha256: string;
  bytes: number;
}

export interface HealthResponse {
  status: 'ok';
  service: 'ostrelin-desktop';
}

/** The program's own description for the update check. */
export interface DesktopInfo {
  version: string;
  platform: string;
  osVersion: string;
  browserRuntimeVersion: string;
  autoUpdateSupported: boolean;
}
