// The graph editor at the sizes the product makes: a recording at the
// recorder's limit of 2,000 steps opened in its editor and edited, and a
// script at the limit of 200 nodes. Whatever the size, the canvas draws the
// cards in view, not the whole graph, every edit works, and the overview map
// shows the graph's nodes. What each action asks of the page is counted, not
// timed (harness/editor-work.mjs): at 2,000 steps about what it is at 200,
// and the cards come onto the canvas in slices. What each action costs in
// time is measured by the benchmark (`make bench`), on a quiet machine.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { watchEditorWork, workOf } from './harness/editor-work.mjs';
import { createScript, editRecording, opened, openAs, recordingOfClicks, seedEditorOwner } from './harness/recording-edits.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let seeded;

beforeEach(async () => {
  seeded = await seedEditorOwner(suite);
});

/** The overview map's height in pixels: a column of nodes down it shows on at least as many. */
const OVERVIEW_HEIGHT = 150;

/** What an action may ask at 2,000 steps: about twice what it asks at 200, and a little more. */
const twiceAndALittle = (small) => 2 * small + 10;

/** The three keys typed, as one action. */
const typedTogether = (work) => ({
  ...work,
  type: work.type.reduce((sum, key) => ({
    commits: sum.commits + key.commits,
    cards: sum.cards + key.cards,
    connections: sum.connections + key.connections,
    mostNewCardsInACommit: Math.max(sum.mostNewCardsInACommit, key.mostNewCardsInACommit),
  })),
});

/**
 * What the large recording's actions asked beyond the bounds. Opening hands
 * every card to the canvas, so that only its slices are bounded: the most
 * cards that came onto the canvas in one commit. Every other action hands on
 * what it changed, in about as many commits, whatever the size.
 */
function overBounds(ofSmall, ofLarge) {
  const over = [];
  if (ofLarge.open.mostNewCardsInACommit > twiceAndALittle(ofSmall.open.mostNewCardsInACommit))
    over.push(`open: ${ofLarge.open.mostNewCardsInACommit} cards came in one commit, small ${ofSmall.open.mostNewCardsInACommit}`);
  for (const action of Object.keys(ofSmall).filter((name) => name !== 'open')) {
    for (const count of ['commits', 'cards', 'connections']) {
      if (ofLarge[action][count] > twiceAndALittle(ofSmall[action][count]))
        over.push(`${action}: ${ofLarge[action][count]} ${count}, small ${ofSmall[action][count]}`);
    }
  }
  return over;
}

test('a recording of 2,000 steps opens in slices and is edited with about as much work and as many cards drawn as one of 200, the added node and the fitted view showing, its overview map showing its nodes', async (t) => {
  const small = recordingOfClicks(seeded, '两百步录制', 200);
  const full = recordingOfClicks(seeded, '两千步录制', 2000);
  await suite.standin.data({ automationRecordings: [small, full] });
  const session = await openAs(suite, t, seeded.owner, '/automation/recordings', { init: watchEditorWork });

  const ofSmall = await editRecording(session, small, { measure: workOf });
  const ofFull = await editRecording(session, full, { measure: workOf });
  t.diagnostic(`cards drawn on opening: ${ofSmall.drawn} of 200 steps, ${ofFull.drawn} of 2000`);
  t.diagnostic(`the overview map shows nodes on ${ofSmall.ink} pixels with 200 steps, ${ofFull.ink} with 2000`);
  const [workOfSmall, workOfFull] = [ofSmall, ofFull].map((edited) => typedTogether(edited.costs));
  for (const action of Object.keys(workOfSmall))
    t.diagnostic(`${action}: 200 steps ${JSON.stringify(workOfSmall[action])}, 2000 ${JSON.stringify(workOfFull[action])}`);
  const problems = [
    // Each action asks about as much of the page at 2,000 steps as at 200, and the cards come in slices.
    ...overBounds(workOfSmall, workOfFull),
    // The person sees the node they added and, in the fitted view, some of the graph.
    ...[ofSmall, ofFull].flatMap((edited, index) => [
      ...(edited.addedInView ? [] : [`${[200, 2000][index]} steps: the added node is not drawn in view`]),
      ...(edited.drawnWhenFitted ? [] : [`${[200, 2000][index]} steps: the fitted view draws no card`]),
    ]),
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
