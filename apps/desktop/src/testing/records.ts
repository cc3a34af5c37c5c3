// Complete records for unit tests: each field set to a plain value, the ones a
// test cares about given by it.
import type { Account } from '../api/records/accountRecord';

/** An available account operated by the signed-in user, direct, fixed fingerprint, persistent data. */
export const anAccount = (fields: Partial<Account> = {}): Account => ({
  id: 'acc',
  organizationId: 'org',
  displayName: '甲',
  platform: 'Web',
  environmentOs: 'windows',
  groupId: null,
  state: 'available',
  accessRole: 'operator',
  occupiedBy: null,
  connectionMode: 'direct',
  networkProfileId: null,
  fingerprintMode: 'fixed',
  userDataMode: 'persistent',
  fingerprintConfig: {},
  fingerprintDigest: '',
  currentUserDataRevision: 0,
  updatedAt: '',
  ...fields,
});
