// The account editor's form: its fields, their start values for a new or an
// existing account, the rules between them, and when it may be saved.
import type { Account, ConnectionMode, EnvironmentOs, FingerprintMode, UserDataMode } from '../../api/records/accountRecord';

export interface EditorState {
  displayName: string;
  /** Empty: no group. */
  groupId: string;
  platform: string;
  environmentOs: EnvironmentOs;
  fingerprintMode: FingerprintMode;
  userDataMode: UserDataMode;
  connectionMode: ConnectionMode;
  networkProfileId: string;
}

export const NEW_ACCOUNT: EditorState = {
  displayName: '',
  groupId: '',
  platform: '',
  environmentOs: 'windows',
  fingerprintMode: 'fixed',
  userDataMode: 'persistent',
  connectionMode: 'direct',
  networkProfileId: '',
};

export function editorStateOf(account: Account): EditorState {
  return {
    displayName: account.displayName,
    groupId: account.groupId ?? '',
    platform: account.platform,
    environmentOs: account.environmentOs,
    fingerprintMode: account.fingerprintMode,
    userDataMode: account.userDataMode,
    connectionMode: account.connectionMode,
    networkProfileId: account.networkProfileId ?? '',
  };
}

/** Fingerprint mode and data policy change only for a new account or one that is available. */
export const policyEditable = (account: Account | null) => account === null || account.state === 'available';

/** Choosing "fixed" always keeps the data. */
export function withFingerprintMode(state: EditorState, mode: FingerprintMode): EditorState {
  return { ...state, fingerprintMode: mode, userDataMode: mode === 'fixed' ? 'persistent' : state.userDataMode };
}

export function userAgent(os: EnvironmentOs): string {
  const system = os === 'windows' ? 'Windows NT 10.0; Win64; x64' : 'Macintosh; Intel Mac OS X 10_15_7';
  return `Mozilla/5.0 (${system}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/153.0.0.0 Safari/537.36`;
}

export interface SaveCheck {
  state: EditorState;
  creating: boolean;
  lookup: 'idle' | 'running' | 'failed' | 'done';
}

export function canSave({ state, creating, lookup }: SaveCheck): boolean {
  if (!state.displayName.trim() || !state.platform.trim()) return false;
  if (state.connectionMode === 'proxy' && !state.networkProfileId) return false;
  return !creating || lookup === 'done';
}
