// What the account editor sends: the fingerprint configuration of a new
// account (key order fixed), the creation body and the update body.
import type { ExitIpResult } from '../../proxies';
import type { Account, AccountCreationBody, AccountUpdateBody, FingerprintConfig } from '../../api/records/accountRecord';
import { policyEditable, type EditorState } from './editorForm';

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

export function creationBody(state: EditorState, result: ExitIpResult): AccountCreationBody {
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

export function updateBody(state: EditorState, account: Account): AccountUpdateBody {
  return {
    displayName: state.displayName.trim(),
    groupId: state.groupId || null,
    connectionMode: state.connectionMode,
    networkProfileId: state.connectionMode === 'proxy' ? state.networkProfileId : null,
    ...(policyEditable(account) ? { fingerprintMode: state.fingerprintMode, userDataMode: state.userDataMode } : {}),
  };
}
