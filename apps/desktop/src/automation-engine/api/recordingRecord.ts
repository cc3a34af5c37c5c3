// Recordings as the service answers them: their events stay as sent, their
// graph is read like a script's.
import { id, optionalText, readWith, record, text, z } from '../../api/read';
import { pageOf } from './pageRecord';
import type { AutomationRecording } from './records';
import { graphSchema } from './scriptRecord';

const recordingSchema = record({
  id: id(),
  accountId: text(),
  name: text(),
  platform: text(),
  state: text(),
  events: z.array(z.unknown()).catch([]),
  graph: graphSchema.optional().catch(undefined),
  updatedAt: optionalText(),
});

export const readRecording = (answer: unknown): AutomationRecording => readWith(recordingSchema, answer, '录制') as AutomationRecording;
export const readRecordingPage = pageOf(recordingSchema);
