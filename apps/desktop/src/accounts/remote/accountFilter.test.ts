// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { Group } from '../../groups';
import type { Account } from '../../api/records/accountRecord';
import { anAccount } from '../../testing/records';
import { filterAccounts } from './accountFilter';
import type { RemoteEntry } from './remoteRecords';

const group = (id: string, children: Group[] = []): Group => ({
  id,
  name: id,
  parentGroupId: null,
  sortOrder: 0,
  children,
  directAccountCount: 0,
  totalAccountCount: 0,
});
const TREE = [group('shop', [group('shop-a')]), group('ads')];

const account = (id: string, fields: Partial<Account> = {}) => anAccount({ id, displayName: id, platform: 'TikTok', ...fields });
const ACCOUNTS = [
  account('甲店', { groupId: 'shop' }),
  account('乙店', { groupId: 'shop-a', state: 'in_use' }),
  account('广告', { groupId: 'ads', platform: 'Instagram' }),
  account('散号'),
];
const ENTRIES = new Map<string, RemoteEntry>([['广告', { account: ACCOUNTS[2], mediaUrl: '', error: '', busy: true }]]);

describe('workbench account filters', () => {
  const cases: Array<
    [string, { search?: string; group?: string; status?: 'all' | 'running' | 'idle' }, string[], [number, number, number]]
  > = [
    ['everything', {}, ['甲店', '乙店', '广告', '散号'], [4, 2, 2]],
    ['a group with the ones below it', { group: 'shop' }, ['甲店', '乙店'], [2, 1, 1]],
    ['ungrouped', { group: 'ungrouped' }, ['散号'], [1, 0, 1]],
    ['platform in any case', { search: '  instaGRAM ' }, ['广告'], [1, 1, 0]],
    ['running: busy or in use', { status: 'running' }, ['乙店', '广告'], [4, 2, 2]],
    ['not running', { status: 'idle', group: 'shop' }, ['甲店'], [2, 1, 1]],
  ];
  it.each(cases)('%s', (_name, filters, listed, [all, running, idle]) => {
    const result = filterAccounts(ACCOUNTS, ENTRIES, { search: '', group: '', status: 'all', ...filters }, TREE);
    expect(result.listed.map((each) => each.id)).toEqual(listed);
    expect(result.counts).toEqual({ all, running, idle });
  });
});
