// What runs show, shared by the automation pages and the account automation tab:
// the run details dialog, the screenshot viewer, labels and formats.
export { RunDetailsDialog, runDetailsQueryKey, type RunDetailsDialogProps } from './RunDetailsDialog';
export { EXPIRED_SCREENSHOT_TEXT, ScreenshotViewer, type ScreenshotViewerProps } from './ScreenshotViewer';
export { automationErrorText } from './errorText';
export { fullDateTime, stepDuration, type TimedStep } from './formats';
export {
  businessOutcomeLabel,
  commitOutcomeLabel,
  DELETABLE_RUN_STATES,
  executionTargetLabel,
  outputMemberLabel,
  outputValueText,
  runStateLabel,
  stepErrorLabel,
} from './labels';
export { sortedNodeRecords } from './nodeRecords';
