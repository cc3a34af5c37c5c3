// The cloud workbench: what other areas use.
// - useRemoteWorkbench(operate, show): the workspace's manager, its target and
//   live count, and the open-remote action.
// - RemoteWorkbenchPage: the "/remote" view.
export { useRemoteWorkbench, type RemoteWorkbench, type RemoteTarget } from './useRemoteWorkbench';
export { RemoteWorkbenchPage } from './RemoteWorkbenchPage';
