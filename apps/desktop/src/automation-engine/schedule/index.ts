// Scheduled local runs of the organisation's automation tasks.
export { useScheduledTaskRunner } from './useScheduledTaskRunner';
