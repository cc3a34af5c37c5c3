// Account browsers on this machine: what other areas use.
// - useStartAccountMutation(): variable {account, options?: {agentMode,
//   authorizationUrl, headless}}; key ["account-runtime","start"].
//   Outside React: startAccount(input, runtimeContext(queryClient)).
// - useStopAccountMutation(): variable the account id; key
//   ["account-runtime","stop"]. Outside React: stopAccount(accountId).
// - stopAccountBrowser(accountId, {snapshot?, quiet?}): the shared stop flow
//   (one per account); useStopsInProgress() lists the accounts whose flow runs
//   and is not quiet.
// - usePendingAccounts(): ids whose row controls are disabled.
// - undoneStarts / useUndoneStarts(): when each account's last start that
//   failed after taking a lease told its failure.
// - launchAccountBrowser({account, lease, proxy?, bootstrapUrl?, ...}): the
//   "start_account" assembly under a lease the caller holds (automation runs).
// - listRuntimes, hasPendingUserData, restoreUserData, commitUserData,
//   renewLease, stopLocalBrowser, shellCall: the shell's account commands.
export type { StartAccount, StartInput, StartOptions } from './startInput';
export { runtimeContext, type RuntimeContext } from './runtimeContext';
export { startAccount, AGENT_WITH_AUTHORIZATION, BOUND_PROXY_MISSING, HEADLESS_WITH_AUTHORIZATION } from './startAccount';
export { stopAccountBrowser, stopFlows, COMMIT_REVISION_MISMATCH, HELD_ELSEWHERE, type StopOptions } from './stopFlow';
export {
  START_MUTATION_KEY,
  STOP_MUTATION_KEY,
  stopAccount,
  usePendingAccounts,
  useStartAccountMutation,
  useStopAccountMutation,
  useStopsInProgress,
  useUndoneStarts,
} from './mutations';
export { undoneStarts } from './undoneStarts';
export { launchAccountBrowser, platformStartPage, prepareBootstrapUrl, type LaunchInput } from './launch';
export {
  commitUserData,
  hasPendingUserData,
  listRuntimes,
  renewLease,
  restoreUserData,
  shellCall,
  stopLocalBrowser,
  COMMIT_DESKTOP_ONLY,
  START_DESKTOP_ONLY,
  STOP_DESKTOP_ONLY,
} from './shellCalls';
export { accountConnection, PROXY_NOT_BOUND } from './connection';
export { accountBrowserPaths, accountUserDataPath, disposableSessionPaths, folderId, INVALID_FOLDER_ID } from './paths';
export { syncCredentials, NOT_SIGNED_IN_FOR_SYNC } from './syncCredentials';
