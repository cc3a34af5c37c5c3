// One way to write a moment in each kind of place: lists show month, day and
// time ("3月5日 20:07"), details add the year ("2026/03/05 20:07"), a bare day
// keeps the detail form ("2026/03/05").
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
// Noon in UTC stays on the 5th in every time zone within eleven hours of it.
const MOMENT = '2026-03-05T12:07:00Z';
const LIST = /^3月5日 \d{2}:07$/;
const DETAIL = /^2026\/03\/05 \d{2}:07$/;
const DAY = /^\d{4}\/\d{2}\/\d{2}$/;
let owner;
let accountId;

before(async () => {
  await suite.started;
  const people = await seedOrganisation(suite.standin, { roles: ['owner'] });
  owner = people.users.owner;
  const { proxies } = await suite.standin.seed({
    proxies: [{ organizationId: people.organization.id, host: 'proxy.example', port: 3128, updatedAt: MOMENT }],
  });
  const { accounts } = await suite.standin.seed({
    accounts: [{ organizationId: people.organization.id, displayName: '日期号', updatedAt: MOMENT, networkProfileId: proxies[0].id }],
  });
  accountId = accounts[0].id;
});

// Where each page shows a moment: the column (or term) it sits under, and the form it takes.
const PLACES = () => [
  { route: '/accounts', column: '最近更新', form: LIST, step: 'account-list-time' },
  { route: `/accounts/${accountId}`, term: '最近更新', form: DETAIL, step: 'account-detail-time' },
  { route: '/proxies', column: '最近更新', form: LIST, step: 'proxy-list-time' },
  { route: '/members', column: '加入时间', form: DAY, step: 'member-join-day' },
];

test('lists, details and days each have one form', async (t) => {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner) });
  const { page } = session;
  for (const place of PLACES()) {
    await session.goto(place.route);
    let text;
    if (place.column) {
      // The page before may still show its own table a moment after the address changed.
      await page.getByRole('columnheader', { name: place.column }).waitFor();
      await page.locator('tbody tr').first().waitFor();
      const headers = await page.locator('thead th').allInnerTexts();
      const index = headers.indexOf(place.column);
      assert.notEqual(index, -1, `${place.route} has a column ${place.column}`);
      text = await page.locator('tbody tr').first().locator('td').nth(index).innerText();
    } else {
      const term = page.locator('dt', { hasText: place.term });
      await term.waitFor();
      text = await term.locator('xpath=following-sibling::dd').innerText();
    }
    assert.match(text.trim(), place.form, `${place.route}: ${text}`);
    await session.shot(place.step);
  }
});
