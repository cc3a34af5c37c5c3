// What an account start is given: the account as the service lists it, and
// how this start should run.
import type { EnvironmentOs } from '../../foundation/shellRecords';

/** The fields of the service's account record that a start reads. */
export interface StartAccount {
  id: string;
  platform: string;
  environmentOs: EnvironmentOs;
  fingerprintConfig: Record<string, unknown>;
  fingerprintDigest: string;
  connectionMode: 'direct' | 'proxy';
  networkProfileId?: string | null;
}

export interface StartOptions {
  /** Started for an AI agent: the browser must pair with the automation extension. */
  agentMode?: boolean;
  /** A platform authorization page to open instead of the start page. */
  authorizationUrl?: string | null;
  /** No window; only with agentMode. */
  headless?: boolean;
}

/** The start mutation's variable. */
export interface StartInput {
  account: StartAccount;
  options?: StartOptions;
}
