// The accounts area as other areas and the frame use it: the lease keeper,
// the account browsers on this machine, the local task guard and the
// workspace's cloud workbench. Its pages are in pages.ts.
export {
  currentLease,
  deviceId,
  heartbeatAndMerge,
  leaseMatchesSnapshot,
  leaseService,
  leaseStore,
  resumeSweep,
  startLeaseHeartbeat,
  useLeaseKeeper,
  type LeaseRecord,
} from './leases';
export {
  disposableSessionPaths,
  launchAccountBrowser,
  listRuntimes,
  prepareBootstrapUrl,
  restoreUserData,
  runtimeContext,
  shellCall,
  startAccount,
  stopAccount,
  stopAccountBrowser,
  stopLocalBrowser,
  useStartAccountMutation,
  START_MUTATION_KEY,
  STOP_MUTATION_KEY,
  type StartAccount,
  type StartInput,
} from './runtime';
export { INSTALLING_MESSAGE, LocalTaskGuard, localTaskGuard, SWITCHING_MESSAGE, TASKS_RUNNING_MESSAGE } from './localTaskGuard';
export { RemoteWorkbenchProvider, useRemote } from './remote/RemoteWorkbenchProvider';
