// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { accountAutomationRedirect, MISSING_ACCOUNT_ID, viewAddress, type ViewName, type ViewParams } from './addresses';

describe('view addresses', () => {
  it.each<[ViewName, ViewParams, string]>([
    ['accounts', {}, '/accounts'],
    ['accounts', { groupId: 'g1' }, '/accounts?group=g1'],
    ['accounts', { groupId: 'ungrouped' }, '/accounts?group=ungrouped'],
    ['create', { groupId: 'g1' }, '/accounts/new?group=g1'],
    ['accountDetail', { accountId: 'a1' }, '/accounts/a1'],
    ['accountDetail', { accountId: '../auth/logout' }, '/accounts/..%2Fauth%2Flogout'],
    ['accountDetail', { accountId: 'a b?c#d' }, '/accounts/a%20b%3Fc%23d'],
    ['accountAutomation', { accountId: 'a1', groupId: 'g1' }, '/accounts/a1?group=g1&tab=automation'],
    ['accountAutomation', { accountId: 'a1' }, '/accounts/a1?tab=automation'],
    ['edit', { accountId: 'a1', groupId: 'g 2' }, '/accounts/a1/edit?group=g+2'],
    // "group" belongs to the account views only.
    ['proxies', { groupId: 'g1' }, '/proxies'],
    ['contents', {}, '/contents'],
    ['contents', { contentId: 'c1' }, '/contents/c1'],
    ['contents', { contentId: 'c1', editing: true }, '/contents/c1/edit'],
    ['contents', { contentId: 'new', editing: true }, '/contents/new'],
    ['automation', {}, '/automation'],
    ['automation', { section: 'scripts' }, '/automation/scripts'],
    ['automation', { scriptId: 's/1' }, '/automation/scripts/s%2F1'],
    ['automation', { section: 'recordings' }, '/automation/recordings'],
    ['automation', { section: 'recordings', recordingId: 'r1' }, '/automation/recordings/r1'],
    ['automation', { section: 'publications' }, '/automation/publications'],
    ['platform-catalog', {}, '/platform-catalog'],
    ['browser-extensions', {}, '/browser-extensions'],
    ['integrations', {}, '/integrations'],
  ])('%s %j → %s', (view, params, address) => {
    expect(viewAddress(view, params)).toBe(address);
  });

  it.each<ViewName>(['accountDetail', 'accountAutomation', 'edit'])('%s without an account id is refused', (view) => {
    expect(() => viewAddress(view, { accountId: '' })).toThrow(MISSING_ACCOUNT_ID);
    expect(() => viewAddress(view)).toThrow(MISSING_ACCOUNT_ID);
  });

  it.each([
    ['x', '?group=g', '/accounts/x?group=g&tab=automation'],
    ['x', '', '/accounts/x?tab=automation'],
    ['x', '?tab=audit&group=g', '/accounts/x?tab=automation&group=g'],
  ])('the automation address of %s%s goes to its detail', (id, search, address) => {
    expect(accountAutomationRedirect(id, search)).toBe(address);
  });
});
