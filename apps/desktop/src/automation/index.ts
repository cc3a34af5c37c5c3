// The automation area as other areas and the frame use it: the service client
// (the agent's tools), the graph's type, a script run started from outside the
// editor and the scheduled runs. Its pages are in pages.ts.
export { automationApi, type AutomationApi } from './api';
export type { AutomationRun } from './api/records';
export type { AutomationGraph } from './graph';
export { HumanTakeoverPause, startAutomationScriptRun, type StartedRun } from './interpreter';
export { useScheduledTaskRunner } from './schedule';
