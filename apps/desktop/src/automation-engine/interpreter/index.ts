// The automation interpreter: the page's one instance and what its callers
// (run dialog, account tasks, agent tools, scheduled runs) use.
import { defaultEnvironment } from './defaultEnvironment';
import { createAutomationInterpreter } from './interpreter';
import { PausedRunTable } from './runCursor';

export { createAutomationInterpreter, type AutomationInterpreter } from './interpreter';
export type { StartedRun } from './directRun';
export type { GraphRun } from './executeGraph';
export { MAX_RUN_STEPS, MAX_RETRIES, RETRY_PAUSE_MS, RECORDED_TEXT_LIMIT } from './executeGraph';
export type { InterpreterEnvironment, Progress, SessionLease, SessionRoads, AutomationShell } from './environment';
export { HumanTakeoverPause, NodeExecutionFailed, SessionStartFailed, MESSAGES as INTERPRETER_MESSAGES } from './errors';
export { newRunCursor, PausedRunTable, type PausedRun, type RunCursor } from './runCursor';
export { MAX_UPLOAD_DATA_URL_CHARS } from './uploadAssets';

/** Runs paused for a person in this window, lost on reload. */
export const pausedRunTable = new PausedRunTable();

const interpreter = createAutomationInterpreter(defaultEnvironment, pausedRunTable);

export const {
  runAutomationTask,
  resumeAutomationRun,
  startAutomationScriptRun,
  runScriptAndWait,
  runAutomationTaskLocally,
  resumeAutomationRunLocally,
  acquireAutomationSession,
  executeAutomationGraph,
  saveFailureScreenshot,
} = interpreter;
