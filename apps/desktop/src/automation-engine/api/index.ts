// The automation service client and its records.
export * from './records';
export {
  automationApi,
  FAILURE_SCREENSHOT_UPLOAD_LIMIT_MS,
  type AutomationApi,
  type NodeRecordBody,
  type PublicSubmissionFilters,
  type RunFilter,
  type RunStateReport,
  type ScriptBody,
  type TaskBody,
} from './automationApi';
export { MAX_RUN_ASSET_BYTES, readAutomationRunAsset } from './runAsset';
export { runQueryKeys } from './runQueryKeys';
