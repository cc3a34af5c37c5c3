// The node records of a run as the service answers them.
import { anyObject, id, number, oneOf, optionalText, readWith, record, text, textOrNull } from '../../api/read';
import { pageOf } from './pageRecord';
import type { NodeRunRecord } from './records';

const nodeRunSchema = record({
  id: id(),
  nodeId: text(),
  attempt: number(1),
  commandId: text(),
  state: oneOf(['started', 'finished', 'failed', 'unknown'], 'unknown'),
  startedAt: optionalText(),
  endedAt: textOrNull(),
  errorCode: textOrNull(),
  output: anyObject(),
});

export const readNodeRun = (answer: unknown): NodeRunRecord => readWith(nodeRunSchema, answer, '节点记录') as NodeRunRecord;
export const readNodeRunPage = pageOf(nodeRunSchema);
