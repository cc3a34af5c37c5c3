import { describe, expect, it } from 'vitest';

import { ACCOUNT_AUDIT_ACTIONS, actionLabel, matchGroups, sidePanelTop } from './auditActions';
import { auditQuery, NO_FILTERS, type AuditFilters } from './auditQuery';

// The calendar dates below are Shanghai dates.
process.env.TZ = 'Asia/Shanghai';

const session = [
  'account.remote.start',
  'account.remote.take_control',
  'account.remote.stop_requested',
  'account.session.start',
  'account.session.end',
  'account.lease.recovery',
].map((action) => `action=${action}`);

describe('audit query', () => {
  it.each<[string, Partial<AuditFilters>, string, string | { error: string }]>([
    ['no filter', {}, '', 'limit=30'],
    ['a group: its actions in table order', { action: 'group:session' }, '', ['limit=30', ...session].join('&')],
    ['one action', { action: 'member.update' }, '', 'limit=30&action=member.update'],
    ['an actor', { actorId: 'u 1' }, '', 'limit=30&actorId=u+1'],
    [
      'one whole day',
      { startDate: '2025-03-10', endDate: '2025-03-10' },
      '',
      'limit=30&from=2025-03-09T16%3A00%3A00.000Z&to=2025-03-10T16%3A00%3A00.000Z',
    ],
    ['only a start', { startDate: '2025-12-31' }, '', 'limit=30&from=2025-12-30T16%3A00%3A00.000Z'],
    ["only an end, at a month's end", { endDate: '2025-02-28' }, '', 'limit=30&to=2025-02-28T16%3A00%3A00.000Z'],
    ['page 2 carries its cursor first', { action: 'group:data' }, 'c/2=', 'limit=30&cursor=c%2F2%3D&action=account.user_data.commit'],
    ['an end before the start', { startDate: '2025-03-11', endDate: '2025-03-10' }, '', { error: '结束日期不能早于开始日期' }],
  ])('%s', (_, filters, cursor, expected) => {
    const built = auditQuery({ ...NO_FILTERS, ...filters }, cursor);
    expect(built).toEqual(typeof expected === 'string' ? { query: expected } : expected);
  });
});

describe('action filter menu', () => {
  it.each([
    ['', 8, undefined],
    ['账号', 4, undefined], // titles 账号配置, 账号会话, 账号数据 and actions naming 账号 in 团队与授权
    ['结束', 1, ['结束账号会话']],
    ['MEMBER.re', 1, ['移除成员']],
    ['zzz', 0, undefined],
  ])('search %j', (search, groups, labels) => {
    const found = matchGroups(search);
    expect(found).toHaveLength(groups);
    if (labels) expect(found[0].actions.map((a) => a.label)).toEqual(labels);
  });

  it("a title match keeps all the group's actions", () => {
    expect(matchGroups('账号会话')[0].actions).toHaveLength(6);
  });

  it.each([
    ['level with its row when it fits', 200, 100, 3, 800, 200],
    ['moved up to stay inside the window', 700, 100, 6, 800, 800 - 8 - 218],
    ['at most 300 high', 700, 100, 20, 800, 800 - 8 - 300],
    ['never above the panel', 300, 250, 20, 500, 250],
  ])('side panel %s', (_, rowTop, panelTop, count, windowHeight, top) => {
    expect(sidePanelTop(rowTop, panelTop, count, windowHeight)).toBe(top);
  });
});

it("labels: table, unknown, and the account tab's actions", () => {
  expect(actionLabel('member.account_access.replace')).toBe('调整账号授权');
  expect(actionLabel('robot.dance')).toBe('robot.dance');
  expect(ACCOUNT_AUDIT_ACTIONS).toEqual([
    'account.create',
    'account.update',
    'account.archive',
    'account.restore',
    'account.session.start',
    'account.session.end',
    'account.lease.recovery',
    'account.user_data.commit',
  ]);
});
