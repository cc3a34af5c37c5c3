import { describe, expect, it } from 'vitest';

import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { openedRecordingHasEnded } from './recordingEnd';
import type { LocalRecording } from './recordingRecords';

const opened = { recordingId: 'r1', accountId: 'a1' };
const document = (id: string, state: string): LocalRecording => ({
  id,
  accountId: 'a1',
  name: 'TikTok 操作录制',
  platform: 'TikTok',
  sessionId: 's1',
  events: [],
  state,
});
const runtime = (accountId: string, status: RuntimeSnapshot['status']): RuntimeSnapshot => ({
  accountId,
  status,
  leaseId: 'l1',
  sessionId: 's1',
  fencingToken: 1,
});

describe('whether the opened recording has ended', () => {
  it.each([
    {
      case: 'its document is completed, the browser still runs',
      documents: [document('r1', 'completed')],
      runtimes: [runtime('a1', 'running')],
      ended: true,
    },
    { case: 'the browser no longer runs, the document unfinished', documents: [document('r1', 'interrupted')], runtimes: [], ended: true },
    { case: "the account's browser has exited", documents: [], runtimes: [runtime('a1', 'exited')], ended: true },
    { case: "only another account's browser runs", documents: [], runtimes: [runtime('a2', 'running')], ended: true },
    {
      case: 'neither: unfinished and the browser runs',
      documents: [document('r1', 'interrupted')],
      runtimes: [runtime('a1', 'running')],
      ended: false,
    },
    {
      case: "neither: another recording's document is completed",
      documents: [document('r0', 'completed')],
      runtimes: [runtime('a1', 'running')],
      ended: false,
    },
  ])('$case', ({ documents, runtimes, ended }) => {
    expect(openedRecordingHasEnded(opened, documents, runtimes)).toBe(ended);
  });
});
