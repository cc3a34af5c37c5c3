// Runs as the service answers them, read into complete values: a run always
// has its state and state version; its graph is read like a script's.
import { anyObject, id, listOf, number, optionalText, readWith, record, text, textOrNull } from '../../api/read';
import { graphSchema } from './scriptRecord';
import type { AutomationRun, ItemsPage } from './records';

const runSchema = record({
  id: id(),
  taskId: text(),
  accountId: text(),
  accountName: optionalText(),
  scriptId: optionalText(),
  scriptName: optionalText(),
  scriptVersion: number(0).optional(),
  displayVersion: number(0).optional(),
  state: text('unknown'),
  stateVersion: number(0),
  businessOutcome: optionalText(),
  commitOutcome: optionalText(),
  executionTarget: optionalText(),
  graph: graphSchema.optional().catch(undefined),
  inputs: anyObject().optional(),
  createdAt: optionalText(),
  failureScreenshotId: textOrNull(),
});

export const readRun = (answer: unknown): AutomationRun => readWith(runSchema, answer, '运行记录') as AutomationRun;

/** A page of runs; its other members (the next cursor) are kept. */
export const readRunPage = (answer: unknown) =>
  record({ items: listOf(runSchema) })
    .catch({ items: [] })
    .parse(answer) as ItemsPage<AutomationRun>;
