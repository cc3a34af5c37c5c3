// Where things sit on the automation pages: a recording's graph opens fitted
// into its canvas (and the canvas library's mark is not drawn), and what a message or an opened chooser brings along moves
// nothing else (the script editor's form when a version is saved, the run
// dialog when its account chooser opens).
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { NOTHING_LOCAL } from './harness/bridge.mjs';
import { seedOwnerWithAccount, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let organization;
let owner;
let accountId;

const GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  nodes: [
    { id: 'open', type: 'browser.navigate', version: 1, config: { url: 'https://example.com/' }, next: { success: 'end' } },
    { id: 'end', type: 'flow.end', version: 1, config: {}, next: {} },
  ],
};

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, owner, accountId } = await seedOwnerWithAccount(suite.standin, { displayName: '店铺主账号', platform: 'Shopify' }));
});

async function open(t, route) {
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    viewport: { width: 1280, height: 860 },
    answers: NOTHING_LOCAL,
  });
  await session.goto(route);
  return session;
}

async function createScript(name) {
  const answer = await suite.standin.service('POST', '/api/v1/automation/scripts', {
    token: owner.token,
    body: { name, platform: 'Shopify', graph: GRAPH },
  });
  assert.equal(answer.status, 201);
  return answer.json();
}

/** Whether every node card lies inside the canvas as drawn. */
const everyCardInside = (page) =>
  page.evaluate(() => {
    const canvas = document.querySelector('.graph-canvas .react-flow').getBoundingClientRect();
    const cards = [...document.querySelectorAll('.react-flow__node')].map((node) => node.getBoundingClientRect());
    return (
      cards.length > 0 &&
      cards.every((box) => box.left >= canvas.left && box.right <= canvas.right && box.top >= canvas.top && box.bottom <= canvas.bottom)
    );
  });

test("a recording's graph opens fitted into its canvas, without the library's mark", async (t) => {
  const click = (index) => ({ id: `c${index}`, action: 'click', target: { selector: `#b${index}`, path: [], name: `按钮 ${index}` } });
  const record = {
    organizationId: organization.id,
    id: randomUUID(),
    accountId,
    name: '十二步录制',
    platform: 'Shopify',
    state: 'completed',
    events: Array.from({ length: 12 }, (_, index) => click(index + 1)),
    graph: null,
    updatedAt: '2026-03-01T08:00:00.000Z',
  };
  await suite.standin.data({ automationRecordings: [record] });
  const session = await open(t, `/automation/recordings/${record.id}`);
  const { page } = session;
  await page.locator('.react-flow__node[data-id="end"]').waitFor();
  await eventually(() => everyCardInside(page), { what: 'every card inside the first view' });
  // The canvas library's attribution mark is not drawn over the graph.
  assert.equal(await page.locator('.react-flow__attribution').count(), 0);
  await session.shot('recording-graph-fitted');
});

test('the script editor keeps its form in place when a saved version is told', async (t) => {
  const script = await createScript('巡检流程');
  const session = await open(t, `/automation/scripts/${script.id}`);
  const { page } = session;
  const name = page.getByLabel('脚本名称');
  await page.locator('.react-flow__node[data-id="end"]').waitFor();
  const before = await name.boundingBox();
  await name.fill('巡检流程二');
  await page.getByRole('button', { name: '发布新版本' }).click();
  await page.getByText('巡检流程二 · v2 已保存').waitFor();
  await settlesTo(() => name.boundingBox(), before, 'the name field where it was');
  await session.shot('script-saved-form-in-place');
});

test('the run dialog stays where it is when its account chooser opens', async (t) => {
  await createScript('巡检流程');
  const session = await open(t, '/automation/scripts');
  const { page } = session;
  await page
    .getByRole('row', { name: /巡检流程/ })
    .getByRole('button', { name: '运行' })
    .click();
  const dialog = page.getByRole('dialog', { name: '运行脚本：巡检流程' });
  const chooser = dialog.getByRole('button', { name: '浏览器账号' });
  await chooser.waitFor();
  const before = await dialog.boundingBox();
  await chooser.click();
  await page.getByRole('option', { name: /店铺主账号/ }).waitFor();
  await settlesTo(() => dialog.boundingBox(), before, 'the dialog where it was');
  await session.shot('run-dialog-chooser-open');
});
