import { describe, expect, it } from 'vitest';

import type { ExitIpResult } from '../../proxies';
import type { Account } from '../../api/records/accountRecord';
import { canSave, NEW_ACCOUNT, withFingerprintMode } from './editorForm';
import { creationBody, updateBody } from './requestBodies';

const result: ExitIpResult = {
  ip: '203.0.113.9',
  country: 'JP',
  city: 'Tokyo',
  languages: ['ja-JP', 'ja'],
  timezone: 'Asia/Tokyo',
  latitude: 35.6,
  longitude: 139.7,
  provider: '127.0.0.1',
  detectedAt: '2026-12-14T01:00:00.000Z',
};

describe('creationBody', () => {
  it('sends the exact configuration built from the lookup, in key order', () => {
    const state = { ...NEW_ACCOUNT, displayName: '  店铺 1 ', platform: ' Shop ', groupId: 'g1' };
    expect(JSON.stringify(creationBody(state, result))).toBe(
      JSON.stringify({
        displayName: '店铺 1',
        groupId: 'g1',
        platform: 'Shop',
        environmentOs: 'windows',
        fingerprintConfig: {
          schemaVersion: 1,
          browser: { product: 'Chromium', version: '153', channel: 'stable' },
          locale: { primary: 'ja-JP', languages: ['ja-JP', 'ja'], source: 'ip_snapshot' },
          timezone: { id: 'Asia/Tokyo', source: 'ip_snapshot' },
          geolocation: {
            source: 'ip_snapshot',
            permission: 'prompt',
            latitude: 35.6,
            longitude: 139.7,
            accuracy: 50000,
            ip: '203.0.113.9',
            country: 'JP',
            city: 'Tokyo',
            provider: '127.0.0.1',
            detectedAt: '2026-12-14T01:00:00.000Z',
          },
          display: { mode: 'system' },
          graphics: { profile: 'auto' },
          hardware: { cpuClass: 'standard', memoryGb: 8 },
          permissions: { camera: 'ask', microphone: 'ask', notifications: 'ask' },
        },
        fingerprintMode: 'fixed',
        userDataMode: 'persistent',
        connectionMode: 'direct',
        networkProfileId: null,
      }),
    );
  });

  it('names the proxy only in proxy mode, and no group as null', () => {
    const proxied = creationBody({ ...NEW_ACCOUNT, connectionMode: 'proxy', networkProfileId: 'p1' }, result);
    expect([proxied.groupId, proxied.networkProfileId]).toEqual([null, 'p1']);
    const direct = creationBody({ ...NEW_ACCOUNT, networkProfileId: 'p1' }, result);
    expect(direct.networkProfileId).toBeNull();
  });
});

describe('updateBody', () => {
  const account = (state: Account['state']) => ({ state }) as Account;
  const edited = { ...NEW_ACCOUNT, displayName: ' 甲 ', fingerprintMode: 'per_session', userDataMode: 'ephemeral' } as const;

  it.each([
    [
      'available',
      {
        displayName: '甲',
        groupId: null,
        connectionMode: 'direct',
        networkProfileId: null,
        fingerprintMode: 'per_session',
        userDataMode: 'ephemeral',
      },
    ],
    ['in_use', { displayName: '甲', groupId: null, connectionMode: 'direct', networkProfileId: null }],
    ['recovering', { displayName: '甲', groupId: null, connectionMode: 'direct', networkProfileId: null }],
  ] as const)('an account %s sends %j', (state, body) => {
    expect(updateBody(edited, account(state))).toEqual(body);
  });
});

it('choosing fixed after unticking keep-data brings the data mode back to persistent', () => {
  const ephemeral = { ...withFingerprintMode(NEW_ACCOUNT, 'per_session'), userDataMode: 'ephemeral' as const };
  expect(withFingerprintMode(ephemeral, 'fixed').userDataMode).toBe('persistent');
  expect(withFingerprintMode(ephemeral, 'per_session').userDataMode).toBe('ephemeral');
});

it.each([
  ['complete new account', { displayName: '甲', platform: 'Web' }, true, 'done', true],
  ['lookup running', { displayName: '甲', platform: 'Web' }, true, 'running', false],
  ['lookup failed', { displayName: '甲', platform: 'Web' }, true, 'failed', false],
  ['proxy mode without proxy', { displayName: '甲', platform: 'Web', connectionMode: 'proxy' }, true, 'idle', false],
  ['blank name', { displayName: '  ', platform: 'Web' }, false, 'idle', false],
  ['edit without lookup', { displayName: '甲', platform: 'Web' }, false, 'idle', true],
] as const)('canSave: %s', (_, fields, creating, lookup, ok) => {
  expect(canSave({ state: { ...NEW_ACCOUNT, ...fields }, creating, lookup })).toBe(ok);
});
