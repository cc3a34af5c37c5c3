import { describe, expect, it } from 'vitest';

import { SAVE_FLOW_START, saveFlow, type SaveEvent, type SaveFlow } from './saveFlow';

const run = (events: SaveEvent[], from: SaveFlow = SAVE_FLOW_START) => events.reduce(saveFlow, from);
const conflict: SaveEvent = { type: 'saveFailed', message: '内容已被其他成员修改', conflict: true };

describe('the content editor save flow', () => {
  it.each<[string, SaveEvent[], Partial<SaveFlow>]>([
    ['a save that succeeds shows saved until the next change', [{ type: 'saveStarted' }, { type: 'saveSucceeded' }], { phase: 'saved' }],
    [
      'a change after saving is editing again',
      [{ type: 'saveStarted' }, { type: 'saveSucceeded' }, { type: 'edited' }],
      { phase: 'editing' },
    ],
    [
      'a conflict keeps its text and offers the latest version',
      [{ type: 'saveStarted' }, conflict],
      { phase: 'editing', failure: { message: '内容已被其他成员修改', conflict: true } },
    ],
    ['a new save clears the last failure', [conflict, { type: 'saveStarted' }], { phase: 'saving', failure: null }],
    [
      'a failed reload keeps the dialog open with its text',
      [conflict, { type: 'reloadAsked' }, { type: 'reloadFailed', message: '加载失败，请重试' }],
      { reload: { open: true, error: '加载失败，请重试' } },
    ],
    [
      'trying the reload again clears its text',
      [conflict, { type: 'reloadAsked' }, { type: 'reloadFailed', message: 'x' }, { type: 'reloadStarted' }],
      { reload: { open: true, error: null } },
    ],
    [
      'the latest version loaded ends the conflict and closes the dialog',
      [conflict, { type: 'reloadAsked' }, { type: 'reloaded' }],
      { failure: null, reload: { open: false, error: null } },
    ],
    [
      'cancelling the reload keeps the conflict shown',
      [conflict, { type: 'reloadAsked' }, { type: 'reloadCancelled' }],
      { failure: { message: '内容已被其他成员修改', conflict: true }, reload: { open: false, error: null } },
    ],
  ])('%s', (_, events, expected) => {
    expect(run(events)).toMatchObject(expected);
  });
});
