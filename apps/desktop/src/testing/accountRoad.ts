// Test fixture of the account roads: a signed-in page with a fake shell and a
// fake service whose lease, account, catalogue and extension routes answer
// like the real ones for one account.
import { vi } from 'vitest';

import { STORAGE_KEYS } from '../foundation/storage';
import { installFakeDesktop, type FakeDesktop } from './fakeDesktop';
import { installFakeService, type FakeService } from './fakeService';
import type { LeaseRecord, StartAccount } from '../accounts';

export const ACCOUNT_ID = '6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab';
export const LEASE_ID = '11111111-2222-4333-8444-555555555555';
export const SESSION_ID = 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee';
export const TOKEN = 'test-token';

export function account(fields: Partial<StartAccount> = {}): StartAccount {
  return {
    id: ACCOUNT_ID,
    platform: 'TikTok',
    environmentOs: 'windows',
    fingerprintConfig: { schemaVersion: 1 },
    fingerprintDigest: 'd'.repeat(64),
    connectionMode: 'direct',
    networkProfileId: null,
    ...fields,
  };
}

export function lease(fields: Partial<LeaseRecord> = {}): LeaseRecord {
  return {
    accountId: ACCOUNT_ID,
    leaseId: LEASE_ID,
    sessionId: SESSION_ID,
    deviceId: 'device-1',
    fencingToken: 7,
    state: 'active',
    userDataMode: 'persistent',
    userDataRevision: 3,
    fingerprintSeed: '',
    expiresAt: new Date(Date.now() + 60_000).toISOString(),
    ...fields,
  };
}

export interface Road {
  shell: FakeDesktop;
  service: FakeService;
  /** The lease the service hands out and resumes. */
  lease: LeaseRecord;
  leasePath: string;
}

/** Every route and command of a well-going start and stop. */
export function road(leaseFields: Partial<LeaseRecord> = {}): Road {
  window.localStorage.clear();
  window.localStorage.setItem(STORAGE_KEYS.authToken, TOKEN);
  window.localStorage.setItem(STORAGE_KEYS.deviceId, 'device-1');
  const given = lease(leaseFields);
  const base = `/accounts/${ACCOUNT_ID}/leases`;
  const leasePath = `${base}/${LEASE_ID}`;
  const service = installFakeService()
    .on(`POST ${base}`, () => ({ json: given }))
    .on(`POST ${base}/resume`, () => ({ json: given }))
    .on(`POST ${leasePath}/heartbeat`, (body) => ({ json: { ...body, heartbeatAt: 'now' } }))
    .on(`POST ${leasePath}/running`, (body) => ({ json: { ...body, state: 'running' } }))
    .on(`DELETE ${leasePath}`, () => ({ status: 204 }))
    .on(`GET /accounts/${ACCOUNT_ID}`, () => ({ json: { id: ACCOUNT_ID, state: 'in_use', currentUserDataRevision: 3 } }))
    .on('GET /platform-catalog', () => ({
      json: {
        items: [
          { name: 'Other', url: 'https://other.example/' },
          { name: 'tiktok', url: 'https://www.tiktok.com/' },
        ],
      },
    }))
    .on('GET /browser-extensions', () => ({
      json: {
        items: [
          { name: 'a', enabled: true },
          { name: 'b', enabled: false },
        ],
      },
    }));
  const snapshot = (status: string) => ({
    accountId: ACCOUNT_ID,
    status,
    leaseId: LEASE_ID,
    sessionId: SESSION_ID,
    fencingToken: given.fencingToken,
  });
  const shell = installFakeDesktop()
    .on('restore_account_user_data', () => null)
    .on('configure_media_session', () => null)
    .on('prepare_browser_extensions', () => ['/ext/a'])
    .on('prepare_automation_session', () => 'nonce-1')
    .on('start_account', () => snapshot('running'))
    .on('wait_automation_session', () => null)
    .on('stop_account', () => snapshot('stopped'))
    .on('clear_media_session', () => null)
    .on('commit_account_user_data', (args) => (args.baseRevision as number) + 1)
    .on('renew_account_lease', () => null)
    .on('get_local_runtime_state', () => [])
    .on('account_has_pending_user_data', () => false);
  return { shell, service, lease: given, leasePath };
}

export function restoreGlobals(): void {
  vi.unstubAllGlobals();
  delete window.__OSTRELIN_INTERNALS__;
  window.localStorage.clear();
}
