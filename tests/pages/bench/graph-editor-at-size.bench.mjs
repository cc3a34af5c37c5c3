// What editing costs the page at the graph editor's largest sizes, against a
// small graph in the same run: a recording of 2,000 steps against one of 200
// (open, select a card, type, drag, add, delete, save) and a script of 200
// nodes against one of 25 (open). Each action's longest task of the page's
// main thread comes from a trace of the browser, however short. Fails when an
// action costs more than its bound below; meant for a quiet machine (the load
// is printed first).
import assert from 'node:assert/strict';
import { cpus, loadavg } from 'node:os';
import { test } from 'node:test';

import { LONG_TASK_MS, tracedTasksOf } from '../harness/long-tasks.mjs';
import { createScript, editRecording, opened, openAs, recordingOfClicks, seedEditorOwner } from '../harness/recording-edits.mjs';
import { pageSuite } from '../harness/suite.mjs';

const suite = pageSuite(import.meta.url);

/** The actions whose work has a part that grows with the graph's size. */
const GROWS_WITH_THE_GRAPH = new Set(['delete', 'save']);

/** One action's costs from the edits: the three keys typed taken together. */
const costsOf = (costs) => ({
  ...costs,
  type: costs.type.reduce((sum, key) => ({
    took: sum.took + key.took,
    longest: Math.max(sum.longest, key.longest),
    total: sum.total + key.total,
  })),
});

/**
 * Every action's longest task within about twice the small graph's (a task
 * under 50 ms is not a long one); the opening's within three times, as its
 * end brings the overview map and the connections of the whole graph. A
 * delete and a save also do work in proportion to the graph whatever the
 * editor does (the canvas library rebuilds its lookups of every node and
 * connection; the service's body holds every step and node): theirs may grow
 * as the graph does, never faster. A drag's pointer steps together within a
 * few times the small one's.
 */
function overBounds(ofSmall, ofLarge, growth) {
  const boundOf = (action) =>
    Math.max(
      (action === 'open' ? 3 : 2) * Math.max(ofSmall[action].longest, LONG_TASK_MS) + LONG_TASK_MS,
      GROWS_WITH_THE_GRAPH.has(action) ? growth * ofSmall[action].longest : 0,
    );
  return [
    ...Object.keys(ofSmall)
      .filter((action) => ofLarge[action].longest > boundOf(action))
      .map((action) => `${action}: longest task ${ofLarge[action].longest} ms, small ${ofSmall[action].longest} ms`),
    ...(ofLarge.drag.total > 4 * Math.max(ofSmall.drag.total, 2 * LONG_TASK_MS)
      ? [`drag: long tasks ${ofLarge.drag.total} ms in all, small ${ofSmall.drag.total} ms`]
      : []),
  ];
}

test('editing a recording of 2,000 steps against one of 200, and opening a script of 200 nodes against one of 25', async (t) => {
  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (task times suffer under load)`);
  const seeded = await seedEditorOwner(suite);
  const small = recordingOfClicks(seeded, '两百步录制', 200);
  const full = recordingOfClicks(seeded, '两千步录制', 2000);
  await suite.standin.data({ automationRecordings: [small, full] });
  const session = await openAs(suite, t, seeded.owner, '/automation/recordings');
  const { page } = session;

  const edited = async (record) => costsOf((await editRecording(session, record, { measure: tracedTasksOf })).costs);
  const ofSmall = await edited(small);
  const ofFull = await edited(full);
  for (const action of Object.keys(ofSmall)) {
    const [a, b] = [ofSmall[action], ofFull[action]];
    console.log(
      `${action}: 200 steps ${a.took} ms, longest task ${a.longest} ms, all long tasks ${a.total} ms; ` +
        `2000 steps ${b.took} ms, longest task ${b.longest} ms, all long tasks ${b.total} ms`,
    );
  }

  const few = await createScript(suite, seeded.owner, '二十五个节点', 25);
  const many = await createScript(suite, seeded.owner, '两百个节点', 200);
  const openScript = async (id) => {
    const costs = await tracedTasksOf(
      page,
      () => session.goto(`/automation/scripts/${id}`),
      () => opened(page, 'step_1')(60000),
    );
    await session.goto('/automation/scripts');
    await page.getByRole('cell', { name: /二十五个节点/ }).waitFor();
    return costs;
  };
  const ofFew = await openScript(few);
  const ofMany = await openScript(many);
  console.log(`script: 25 nodes longest task ${ofFew.longest} ms (${ofFew.took} ms); 200 nodes ${ofMany.longest} ms (${ofMany.took} ms)`);

  assert.deepEqual(
    [
      ...overBounds(ofSmall, ofFull, 10),
      ...(ofMany.longest > 8 * Math.max(ofFew.longest, LONG_TASK_MS)
        ? [`script: longest task ${ofMany.longest} ms, 25 nodes ${ofFew.longest} ms`]
        : []),
    ],
    [],
  );
});
