// @vitest-environment node
import { expect, it } from 'vitest';

import { accountListPath } from '../api/service';
import { listParameters, NO_FILTERS } from './listParameters';

const none = { ...NO_FILTERS, archived: false, search: '' };

it.each([
  ['all accounts', none, null, '', '/accounts?limit=30'],
  ['a group, page 2', none, 'g1', 'c2', '/accounts?limit=30&cursor=c2&groupId=g1'],
  ['ungrouped', none, 'ungrouped', '', '/accounts?limit=30&ungrouped=true'],
  [
    'every filter, archived',
    { archived: true, search: '店', platform: 'Shop', environmentOs: 'macos', connectionMode: 'proxy', state: '' },
    null,
    '',
    '/accounts?archived=true&limit=30&search=%E5%BA%97&platform=Shop&environmentOs=macos&connectionMode=proxy',
  ],
])('%s', (_, filters, group, cursor, path) => {
  expect(accountListPath(listParameters(filters, group, cursor))).toBe(path);
});
