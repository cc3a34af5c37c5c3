import { describe, expect, it } from 'vitest';

import { recordingEndReason, type RecordingRow } from './recordingRecords';

const LIMIT = '录制已达上限，之后的操作未记录';
const row = (events: unknown): RecordingRow =>
  ({ id: 'r1', accountId: 'a1', name: 'TikTok 操作录制', platform: 'TikTok', state: 'completed', events }) as RecordingRow;
const click = { id: 'e1', action: 'click', target: { selector: '#a' } };

describe('why the recorder ended a recording', () => {
  it.each([
    {
      case: 'its last step says the limit was reached',
      events: [click, { id: 'x', action: 'recordingEnded', issue: LIMIT }],
      reason: LIMIT,
    },
    { case: 'ended by the person', events: [click], reason: null },
    { case: 'an issue on an earlier step only', events: [{ id: 'x', action: 'recordingEnded', issue: LIMIT }, click], reason: null },
    { case: 'a recorded step with an issue of its own', events: [{ ...click, issue: '页面无法打开' }], reason: null },
    { case: 'the end step without an issue', events: [click, { id: 'x', action: 'recordingEnded', issue: ' ' }], reason: null },
    { case: 'no events', events: [], reason: null },
    { case: 'events that are not a list', events: null, reason: null },
  ])('$case', ({ events, reason }) => {
    expect(recordingEndReason(row(events))).toBe(reason);
  });
});
