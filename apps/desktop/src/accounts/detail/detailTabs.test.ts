// @vitest-environment node
import { expect, it } from 'vitest';

import { offeredTabs, tabOf } from './detailTabs';

const all = { operate: true, audit: true };

it.each([
  [
    'an operator and auditor on an available account',
    { state: 'available', accessRole: 'operator' },
    all,
    ['overview', 'automation', 'audit'],
  ],
  ['an archived account', { state: 'archived', accessRole: 'operator' }, all, ['overview', 'audit']],
  ['a viewer', { state: 'available', accessRole: 'viewer' }, all, ['overview', 'audit']],
  ['a member without audit', { state: 'in_use', accessRole: 'operator' }, { operate: true, audit: false }, ['overview', 'automation']],
] as const)('%s', (_, account, rights, tabs) => {
  expect(offeredTabs(account, rights)).toEqual(tabs);
});

it.each([
  ['runs', ['overview', 'automation'], 'automation'],
  ['automation', ['overview', 'audit'], 'overview'],
  ['audit', ['overview', 'audit'], 'audit'],
  [null, ['overview', 'audit'], 'overview'],
  ['overview', ['overview'], 'overview'],
] as const)('tab=%s with %j opens %s', (value, offered, tab) => {
  expect(tabOf(value, offered)).toBe(tab);
});
