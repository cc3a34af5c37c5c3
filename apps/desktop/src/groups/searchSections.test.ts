// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { Group } from './groupTree';
import { allSourcesFailed, resultLines, searchQuery, searchSections, type SearchAnswers } from './searchSections';

const leaf = (id: string, name: string, parentGroupId: string | null, children: Group[] = []): Group => ({
  id,
  name,
  parentGroupId,
  sortOrder: 0,
  children,
  directAccountCount: 0,
  totalAccountCount: 0,
});
const groups = [leaf('g1', 'Shop', null, [leaf('g2', 'Outlet', 'g1')]), leaf('g3', 'Ads', null)];

const titles = (query: string, answers: SearchAnswers = {}) =>
  searchSections(searchQuery(query), groups, answers).map((section) => [
    section.title,
    section.results.map((result) => resultLines(result).join(' | ')),
  ]);

describe('searchSections', () => {
  it.each(['shop', 'Shop', '  SHOP  '])('%j finds the group Shop and its child by path', (query) => {
    expect(titles(query)).toEqual([['分组', ['Shop | Shop', 'Outlet | Shop / Outlet']]]);
  });

  it('matches proxies and members on their whole texts ignoring case, and keeps the section order', () => {
    const answers: SearchAnswers = {
      accounts: [{ id: 'acc-1', displayName: 'Shop 主号', platform: 'Web' }],
      proxies: [
        { id: 'p1', type: 'http', host: 'Shop.example', port: 8080, accountCount: 2 },
        { id: 'p2', type: 'socks5', host: 'other', port: 1080, accountCount: 0 },
      ],
      members: [{ userId: 'u1', displayName: 'Ann', email: 'ann@SHOP.example' }],
    };
    expect(titles('shop', answers)).toEqual([
      ['账号', ['Shop 主号 | Web · acc-1']],
      ['分组', ['Shop | Shop', 'Outlet | Shop / Outlet']],
      ['代理', ['http://Shop.example:8080 | 2 个关联账号']],
      ['成员', ['Ann | ann@SHOP.example']],
    ]);
  });

  it('lists an archived-only match marked, after active ones, at most 8 in all', () => {
    const account = (n: number) => ({ id: `a${n}`, displayName: `号${n}`, platform: 'Web' });
    const answers = { accounts: [1, 2, 3, 4, 5, 6, 7].map(account), archivedAccounts: [account(8), account(9)] };
    const [accounts] = searchSections('号', groups, answers);
    expect(accounts.results.map((result) => resultLines(result)[1])).toEqual([
      ...[1, 2, 3, 4, 5, 6, 7].map((n) => `Web · a${n}`),
      'Web · 已归档 · a8',
    ]);
  });

  it('cuts the query to 120 characters', () => {
    expect(searchQuery(`${'A'.repeat(130)}`)).toBe('a'.repeat(120));
  });

  it('counts every source failing only when none answered', () => {
    expect(allSourcesFailed({})).toBe(true);
    expect(allSourcesFailed({ members: [] })).toBe(false);
  });
});
