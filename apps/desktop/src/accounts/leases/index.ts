// The lease keeper: what other areas use.
// - deviceId(): this device's identifier (lease and remote-session requests).
// - leaseStore: get(accountId) / store / merge / forget / all / subscribe;
//   useStoredLease(accountId) in views.
// - leaseBinding(record), leaseMatchesSnapshot(record, snapshot), sameLease.
// - useLeaseKeeper(): mounted once by the signed-in workspace.
// - resumeSweep(): the update installation's check before it refuses while
//   leaseStore.all() is not empty.
// - useRecoverLeaseMutation(): "解除待恢复".
// - startLeaseHeartbeat(lease): the 15 s heartbeat of a start under way.
// - leaseLapses / useLeaseLapses(): the accounts whose browser the shell
//   closed because their lease could not be renewed.
export { deviceId } from './deviceId';
export { FENCING_TOKEN_MESSAGE, isEphemeralLease, leaseBinding, leaseMatchesSnapshot, sameLease, type LeaseRecord } from './leaseRecord';
export { leaseStore, LeaseStore } from './leaseStore';
export { leaseService, type ReleaseReason } from './leaseService';
export { currentLease, heartbeatAndMerge, startLeaseHeartbeat } from './leaseHeartbeat';
export { heartbeatSweep } from './heartbeatSweep';
export { startLeaseKeeper } from './keeperLoop';
export { resumeSweep } from './resumeSweep';
export { LEASE_LAPSE_MESSAGE, leaseLapses } from './leaseLapses';
export { useLeaseKeeper, useLeaseLapses, useRecoverLeaseMutation, useStoredLease } from './hooks';
