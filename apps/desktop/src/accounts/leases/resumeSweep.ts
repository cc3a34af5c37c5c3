// Before an update is installed: every stored lease whose browser does not
// run here is resumed, and one the service no longer knows is forgotten when
// nothing of it is left to commit. The caller refuses while any record stays.
import { ApiError } from '../../api/client';
import { hasPendingUserData, listRuntimes } from '../runtime/shellCalls';
import { isEphemeralLease } from './leaseRecord';
import { leaseService } from './leaseService';
import { leaseStore } from './leaseStore';

export async function resumeSweep(): Promise<void> {
  const snapshots = await listRuntimes();
  const inUse = new Set(
    snapshots.filter((entry) => entry.status === 'running' || entry.status === 'starting').map((entry) => entry.accountId),
  );
  for (const lease of Object.values(leaseStore.all())) {
    if (inUse.has(lease.accountId)) continue;
    try {
      await leaseService.resume(lease.accountId);
    } catch (error) {
      if (!(error instanceof ApiError && error.status === 404)) throw error;
      if (isEphemeralLease(lease) || !(await hasPendingUserData(lease.accountId))) leaseStore.forget(lease);
    }
  }
}
