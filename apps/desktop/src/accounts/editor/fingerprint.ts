// What the account editor sends: the fingerprint configuration of a new
// account (key order fixed), the creation body, the update body, and the
// summary texts.
import type { ExitIpResult } from '../../proxies';
import type {
  Account,
  ConnectionMode,
  EnvironmentOs,
  FingerprintConfig,
  FingerprintMode,
  UserDataMode,
} from '../../api/records/accountRecord';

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

/** The configuration of a new account, with the exit-IP result when there is one. */
export function newFingerprintConfig(result: ExitIpResult | null): FingerprintConfig {
  return {
    schemaVersion: 1,
    browser: { product: 'Chromium', version: '153', channel: 'stable' },
    locale: result
      ? { primary: result.languages[0], languages: result.languages, source: 'ip_snapshot' }
      : { primary: 'zh-CN', languages: ['zh-CN', 'zh'] },
    timezone: result ? { id: result.timezone, source: 'ip_snapshot' } : { id: 'Asia/Shanghai' },
    ...(result
      ? {
          geolocation: {
            source: 'ip_snapshot',
            permission: 'prompt',
            latitude: result.latitude,
            longitude: result.longitude,
            accuracy: 50000,
            ip: result.ip,
            country: result.country,
            city: result.city,
            provider: result.provider,
            detectedAt: result.detectedAt,
          },
        }
      : {}),
    display: { mode: 'system' },
    graphics: { profile: 'auto' },
    hardware: { cpuClass: 'standard', memoryGb: 8 },
    permissions: { camera: 'ask', microphone: 'ask', notifications: 'ask' },
  };
}

export function creationBody(state: EditorState, result: ExitIpResult): Record<string, unknown> {
  return {
    displayName: state.displayName.trim(),
    groupId: state.groupId || null,
    platform: state.platform.trim(),
    environmentOs: state.environmentOs,
    fingerprintConfig: newFingerprintConfig(result),
    fingerprintMode: state.fingerprintMode,
    userDataMode: state.userDataMode,
    connectionMode: state.connectionMode,
    networkProfileId: state.connectionMode === 'proxy' ? state.networkProfileId : null,
  };
}

/** Fingerprint mode and data policy change only for a new account or one that is available. */
export const policyEditable = (account: Account | null) => account === null || account.state === 'available';

export function updateBody(state: EditorState, account: Account): Record<string, unknown> {
  return {
    displayName: state.displayName.trim(),
    groupId: state.groupId || null,
    connectionMode: state.connectionMode,
    networkProfileId: state.connectionMode === 'proxy' ? state.networkProfileId : null,
    ...(policyEditable(account) ? { fingerprintMode: state.fingerprintMode, userDataMode: state.userDataMode } : {}),
  };
}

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
