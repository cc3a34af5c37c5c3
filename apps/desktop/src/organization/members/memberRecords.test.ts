// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { accessBody, filterInvitations, filterMembers, invitationValue, type AccessEntry } from './memberRecords';

const members = [
  { userId: '1', displayName: 'Alice', email: 'alice@example.com', role: 'owner', status: 'active', joinedAt: '' },
  { userId: '2', displayName: '鲍勃', email: 'bob@example.com', role: 'auditor', status: 'active', joinedAt: '' },
];
const invitations = [{ id: 'i', email: 'carol@example.com', role: 'member', expiresAt: '', invitedBy: 'Alice' }];

describe('member search', () => {
  it.each([
    ['', ['1', '2'], ['i']],
    ['  ALICE ', ['1'], ['i']],
    ['审计', ['2'], []],
    ['成员', [], ['i']],
    ['example.com', ['1', '2'], ['i']],
    ['nobody', [], []],
  ])('%j', (search, memberIds, invitationIds) => {
    expect(filterMembers(members, search).map((m) => m.userId)).toEqual(memberIds);
    expect(filterInvitations(invitations, search).map((i) => i.id)).toEqual(invitationIds);
  });
});

describe('saved access', () => {
  const entries: AccessEntry[] = [
    { accountId: 'a', displayName: 'A', platform: 'Web', role: 'operator' },
    { accountId: 'b', displayName: 'B', platform: 'Web', role: 'none' },
    { accountId: 'c', displayName: 'C', platform: 'Web', role: 'viewer' },
  ];
  it.each([
    [
      'unchanged',
      [],
      [
        { accountId: 'a', role: 'operator' },
        { accountId: 'c', role: 'viewer' },
      ],
    ],
    [
      'changed, in list order',
      [
        ['c', 'operator'],
        ['b', 'viewer'],
      ],
      [
        { accountId: 'a', role: 'operator' },
        { accountId: 'b', role: 'viewer' },
        { accountId: 'c', role: 'operator' },
      ],
    ],
    [
      'all taken away',
      [
        ['a', 'none'],
        ['c', 'none'],
      ],
      [],
    ],
  ] as const)('%s', (_, chosen, body) => {
    expect(accessBody(entries, new Map(chosen as unknown as [string, string][]))).toEqual(body);
  });
});

it.each([
  [{ email: 'x', role: 'member', code: 'C', link: 'L', token: 'T' }, '邀请码', 'C'],
  [{ email: 'x', role: 'member', code: '', link: 'L', token: 'T' }, '邀请链接', 'L'],
  [{ email: 'x', role: 'member', token: 'T' }, '邀请链接', 'T'],
])('a new invitation shows the first present of code, link, token', (created, label, value) => {
  expect(invitationValue(created)).toMatchObject({ label, value });
});
