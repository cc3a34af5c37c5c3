// What the Node end-to-end test of the interpreter uses of the front end: the
// page's interpreter instance with its real environment, the lease keeper
// loop, and the stores the page signs in and keeps leases with.
export {
  startAutomationScriptRun,
  resumeAutomationRun,
  pausedRunTable,
  HumanTakeoverPause,
  NodeExecutionFailed,
} from "../../../apps/desktop/src/automation-engine";
export { automationApi } from "../../../apps/desktop/src/automation-engine";
export { startLeaseKeeper, leaseStore } from "../../../apps/desktop/src/accounts/leases";
export { tokenStore } from "../../../apps/desktop/src/foundation/storage";
