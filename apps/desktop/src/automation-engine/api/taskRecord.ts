// Automation tasks as the service answers them, read into complete values.
import { anyObject, id, number, oneOf, optionalText, readWith, record, text, textOrNull } from '../../api/read';
import { pageOf } from './pageRecord';
import type { AutomationTask } from './records';
import { graphSchema } from './scriptRecord';

const taskSchema = record({
  id: id(),
  accountId: text(),
  scriptId: text(),
  scriptName: optionalText(),
  scriptVersion: number(0),
  displayVersion: number(0).optional(),
  versionPolicy: oneOf(['latest', 'fixed'], 'latest'),
  inputs: anyObject(),
  scheduledAt: textOrNull(),
  executionTarget: oneOf(['local', 'cloud'], 'local'),
  state: oneOf(['enabled', 'paused', 'archived'], 'paused'),
  scheduledRequestId: optionalText(),
  graph: graphSchema.optional().catch(undefined),
});

// A task answered alone keeps its place even without an id (the caller knows which one it asked for).
const singleTaskSchema = taskSchema.extend({ id: text() });

export const readTask = (answer: unknown): AutomationTask => readWith(singleTaskSchema, answer, '自动化任务') as AutomationTask;
export const readTaskPage = pageOf(taskSchema);
