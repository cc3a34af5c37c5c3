// The accounts area as other areas and the frame use it: the lease keeper,
// the account browsers on this machine, the local task guard, the workspace's
// cloud workbench and the account detail query. Its pages are in pages.ts.
export * from './leases';
export * from './runtime';
export { INSTALLING_MESSAGE, LocalTaskGuard, localTaskGuard, SWITCHING_MESSAGE, TASKS_RUNNING_MESSAGE } from './localTaskGuard';
export { RemoteWorkbenchProvider, useRemote } from './remote/RemoteWorkbenchProvider';
export { useAccountDetail } from './accountQueries';
