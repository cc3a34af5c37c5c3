// The automation records the front end reads from the service (the service
// may send more members; these are the ones used).
import type { AutomationGraph, RunInputs } from '../graph/graphTypes';

export interface ItemsPage<T> {
  items: T[];
  nextCursor?: string | null;
  hasMore?: boolean;
  nextOffset?: number;
}

export interface AutomationScript {
  id: string;
  name: string;
  /** "通用" for every platform. */
  platform: string;
  description?: string;
  publisher?: string;
  /** "organization" when absent, or "public". */
  scope?: string;
  version: number;
  sourceVersion?: number | null;
  updatedAt?: string;
  graph?: AutomationGraph;
  sourceScriptId?: string | null;
  originScriptId?: string | null;
  originVersion?: number | null;
  isPublicPublished?: boolean;
}

export interface AutomationScriptReference {
  kind: string;
  id: string;
  name: string;
  version?: number;
  accountId?: string;
  accountName?: string;
  state?: string;
}

export interface AutomationScriptVersion {
  version: number;
  sourceVersion?: number | null;
}

export interface AutomationTask {
  id: string;
  accountId: string;
  scriptId: string;
  scriptName?: string;
  scriptVersion: number;
  displayVersion?: number;
  versionPolicy: 'latest' | 'fixed';
  inputs: RunInputs;
  scheduledAt?: string | null;
  executionTarget: 'local' | 'cloud';
  state: 'enabled' | 'paused' | 'archived';
  scheduledRequestId?: string;
  /** The snapshot a run hands to the interpreter. */
  graph?: AutomationGraph;
}

export interface AutomationRun {
  id: string;
  taskId: string;
  accountId: string;
  accountName?: string;
  scriptId?: string;
  scriptName?: string;
  scriptVersion?: number;
  displayVersion?: number;
  state: string;
  stateVersion: number;
  businessOutcome?: string;
  commitOutcome?: string;
  executionTarget?: string;
  graph?: AutomationGraph;
  inputs?: RunInputs;
  createdAt?: string;
  failureScreenshotId?: string | null;
}

export interface NodeRunRecord {
  id: string;
  nodeId: string;
  attempt: number;
  commandId: string;
  state: 'started' | 'finished' | 'failed' | 'unknown';
  startedAt?: string;
  endedAt?: string | null;
  errorCode?: string | null;
  output?: Record<string, unknown>;
}

export interface AutomationRecording {
  id: string;
  accountId: string;
  name: string;
  platform: string;
  state: string;
  events: unknown[];
  graph?: AutomationGraph;
  updatedAt?: string;
}

export interface PublicSubmission {
  scriptId: string;
  version: number;
  sourceVersion?: number | null;
  name: string;
  platform: string;
  description?: string;
  createdAt?: string;
  reviewState: 'pending' | 'approved' | 'rejected' | 'withdrawn' | 'disabled';
  reviewNote?: string | null;
  listed?: boolean;
}

export interface ScreenshotAccess {
  downloadUrl: string;
  previewUrl: string;
}

export interface ScreenshotUpload {
  sha256: string;
  bytes: number;
}

/** The lease fields the service checks on run writes. */
export interface RunLease {
  leaseId: string;
  sessionId: string;
  deviceId: string;
  fencingToken: number;
}

/** One upload asset of a run, ready to be sent to the extension. */
export interface RunAsset {
  dataUrl: string;
  filename: string;
}
