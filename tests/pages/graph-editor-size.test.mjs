// The graph editor at the sizes the product makes: a recording at the
// recorder's limit of 2,000 steps opened in its editor and edited, and a
// script at the limit of 200 nodes. Whatever the size, the canvas draws the
// cards in view, not the whole graph, every edit works, and the overview map
// shows the graph's nodes. What each action costs the page is measured by the
// benchmark (`make bench`), on a quiet machine.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { createScript, editRecording, opened, openAs, recordingOfClicks, seedEditorOwner } from './harness/recording-edits.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let seeded;

beforeEach(async () => {
  seeded = await seedEditorOwner(suite);
});

/** The overview map's height in pixels: a column of nodes down it shows on at least as many. */
const OVERVIEW_HEIGHT = 150;

test('a recording of 2,000 steps opens and is edited with about as many cards drawn as one of 200, its overview map showing its nodes', async (t) => {
  const small = recordingOfClicks(seeded, '两百步录制', 200);
  const full = recordingOfClicks(seeded, '两千步录制', 2000);
  await suite.standin.data({ automationRecordings: [small, full] });
  const session = await openAs(suite, t, seeded.owner, '/automation/recordings');

  const ofSmall = await editRecording(session, small);
  const ofFull = await editRecording(session, full);
  t.diagnostic(`cards drawn on opening: ${ofSmall.drawn} of 200 steps, ${ofFull.drawn} of 2000`);
  t.diagnostic(`the overview map shows nodes on ${ofSmall.ink} pixels with 200 steps, ${ofFull.ink} with 2000`);
  const problems = [
    // The cards out of view are not drawn: a first view of a long recording holds about what one of a short one does.
    ...(ofFull.drawn > 2 * ofSmall.drawn ? [`${ofFull.drawn} cards drawn of 2000 steps, ${ofSmall.drawn} of 200`] : []),
    // The overview map shows the recording's column of nodes down the map's height, not an empty box.
    ...[
      [200, ofSmall.ink],
      [2000, ofFull.ink],
    ]
      .filter(([, ink]) => ink < OVERVIEW_HEIGHT)
      .map(([steps, ink]) => `the overview map of ${steps} steps shows nodes on ${ink} pixels`),
  ];
  assert.deepEqual(problems, []);
});

test('a script of 200 nodes opens in its editor with the cards in view drawn, not the whole graph', async (t) => {
  const id = await createScript(suite, seeded.owner, '两百个节点', 200);
  const session = await openAs(suite, t, seeded.owner, `/automation/scripts/${id}`);
  const { page } = session;
  await opened(page, 'step_1')(60000);
  const drawn = await page.locator('.react-flow__node').count();
  t.diagnostic(`cards drawn on opening: ${drawn} of 200 nodes`);
  assert.ok(drawn > 0 && drawn < 200, `${drawn} of 200 cards drawn`);
  await session.shot('script-of-200-nodes');
});
