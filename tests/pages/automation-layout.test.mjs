// Where things sit on the automation pages: a recording's graph opens fitted
// into its canvas (and the canvas library's mark is not drawn), the editors
// keep no empty band under their headers, and what a message, a hint or an
// opened chooser brings along moves nothing else (the editors' buttons and
// forms when a change or a save is told, the run dialog when its account
// chooser opens).
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOwnerWithAccount } from './harness/people.mjs';
import { openAs } from './harness/recording-edits.mjs';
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

const open = (t, route) => openAs(suite, t, owner, route);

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

/** A recording of `steps` clicks, seeded into the service. */
async function seedRecording(name, steps) {
  const click = (index) => ({ id: `c${index}`, action: 'click', target: { selector: `#b${index}`, path: [], name: `按钮 ${index}` } });
  const record = {
    organizationId: organization.id,
    id: randomUUID(),
    accountId,
    name,
    platform: 'Shopify',
    state: 'completed',
    events: Array.from({ length: steps }, (_, index) => click(index + 1)),
    graph: null,
    updatedAt: '2026-03-01T08:00:00.000Z',
  };
  await suite.standin.data({ automationRecordings: [record] });
  return record;
}

/** Where the header's buttons are. */
const headerButtons = (page) =>
  page.locator('.page-header button').evaluateAll((buttons) =>
    buttons.map((button) => {
      const { x, y, width, height } = button.getBoundingClientRect();
      return { name: button.textContent, x, y, width, height };
    }),
  );

/**
 * The page's empty room between the bottom of its header and the top of its
 * form, and whether the editor's messages lie over the header's buttons or
 * over the form.
 */
const aroundTheHeader = (page, form) =>
  page.evaluate((formSelector) => {
    const box = (element) => element.getBoundingClientRect();
    const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const messages = [...document.querySelectorAll('.editor-messages > *')].map(box);
    const covered = [...document.querySelectorAll('.page-header button'), document.querySelector(formSelector)].map(box);
    return {
      band: Math.round(box(document.querySelector(formSelector)).top - box(document.querySelector('.page-header')).bottom),
      covering: messages.some((message) => covered.some((under) => meet(message, under))),
    };
  }, form);

/** The gap the page leaves between its header and what follows it. */
const PAGE_GAP = 16;

/**
 * Presses the header's `save` button until `told` is shown: the `name` field
 * and the header's buttons stay where they were, no band opens under the
 * header and the message covers neither the buttons nor the `form`.
 */
async function savedInPlace(page, { save, told, name, form }) {
  const buttons = await headerButtons(page);
  const before = await name.boundingBox();
  await page.getByRole('button', { name: save }).click();
  await page.getByText(told).waitFor();
  await settlesTo(() => name.boundingBox(), before, 'the name field where it was');
  assert.deepEqual(await headerButtons(page), buttons);
  assert.deepEqual(await aroundTheHeader(page, form), { band: PAGE_GAP, covering: false });
}

test("a recording's graph opens fitted into its canvas, without the library's mark", async (t) => {
  const record = await seedRecording('十二步录制', 12);
  const session = await open(t, `/automation/recordings/${record.id}`);
  const { page } = session;
  await page.locator('.react-flow__node[data-id="end"]').waitFor();
  await eventually(() => everyCardInside(page), { what: 'every card inside the first view' });
  // The canvas library's attribution mark is not drawn over the graph.
  assert.equal(await page.locator('.react-flow__attribution').count(), 0);
  await session.shot('recording-graph-fitted');
});

test('the script editor has no empty band under its header; a change and a saved version move neither its buttons nor its form', async (t) => {
  const script = await createScript('巡检流程');
  const session = await open(t, `/automation/scripts/${script.id}`);
  const { page } = session;
  const name = page.getByLabel('脚本名称');
  await page.locator('.react-flow__node[data-id="end"]').waitFor();
  await page.getByText('点击按钮填写发布说明并提交审核').waitFor();
  assert.deepEqual(await aroundTheHeader(page, '.script-editor-fields'), { band: PAGE_GAP, covering: false });
  const buttons = await headerButtons(page);

  // A change brings the publication control's longer hint: the buttons stay.
  await name.fill('巡检流程二');
  await page.getByText('有未保存的修改，请先保存再提交审核').waitFor();
  await settlesTo(() => headerButtons(page), buttons, 'the header buttons where they were');
  await session.shot('script-changed-buttons-in-place');

  await savedInPlace(page, { save: '发布新版本', told: '巡检流程二 · v2 已保存', name, form: '.script-editor-fields' });
  await session.shot('script-saved-form-in-place');
});

test('the recording editor has no empty band under its header; a saved draft moves neither its buttons nor its form', async (t) => {
  const record = await seedRecording('三步录制', 3);
  const session = await open(t, `/automation/recordings/${record.id}`);
  const { page } = session;
  await page.locator('.react-flow__node[data-id="end"]').waitFor();
  assert.deepEqual(await aroundTheHeader(page, '.recording-editor-fields'), { band: PAGE_GAP, covering: false });
  await savedInPlace(page, {
    save: '保存草稿',
    told: '录制草稿已保存',
    name: page.getByLabel('录制名称'),
    form: '.recording-editor-fields',
  });
  await session.shot('recording-saved-form-in-place');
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
