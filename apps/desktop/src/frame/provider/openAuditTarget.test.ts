// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { openAuditTarget, type AuditTargetMoves } from './openAuditTarget';

function recorder(accountReadable: boolean) {
  const calls: unknown[][] = [];
  const note =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push([name, ...args]);
  const moves: AuditTargetMoves = {
    readAccount: async (id) => {
      if (!accountReadable) throw new Error('404');
      return { id, groupId: 'g1' };
    },
    openContent: note('content'),
    openAccountDetail: note('account'),
    searchAccounts: note('searchAccounts'),
    openGroup: note('group'),
    searchProxies: note('proxies'),
    searchMembers: note('members'),
  };
  return { moves, calls };
}

describe('open audit target', () => {
  it.each([
    [{ type: 'content', id: 'c1' }, true, ['content', 'c1']],
    [{ type: 'account', id: 'a1' }, true, ['account', { id: 'a1', groupId: 'g1' }]],
    [{ type: 'account', id: 'a1', archived: true }, false, ['searchAccounts', 'a1', true]],
    [{ type: 'account', id: 'a1' }, false, ['searchAccounts', 'a1', false]],
    [{ type: 'group', id: 'g2' }, true, ['group', 'g2']],
    [{ type: 'network_profile', id: 'p', name: 'socks5://h:1080' }, true, ['proxies', 'h:1080']],
    [{ type: 'network_profile', id: 'p', name: '10.0.0.1:8080' }, true, ['proxies', '10.0.0.1:8080']],
    [{ type: 'member', id: 'u', name: '小明' }, true, ['members', '小明']],
    [{ type: 'user', id: 'u', name: 'a@b.c' }, true, ['members', 'a@b.c']],
    [{ type: 'invitation', id: 'i', name: 'x@y.z' }, true, ['members', 'x@y.z']],
  ])('%o', async (target, readable, call) => {
    const { moves, calls } = recorder(readable);
    await openAuditTarget(target, moves);
    expect(calls).toEqual([call]);
  });

  it('an organisation or an unknown type opens nothing', async () => {
    const { moves, calls } = recorder(true);
    await openAuditTarget({ type: 'organization', id: 'o' }, moves);
    await openAuditTarget({ type: 'robot', id: 'r' }, moves);
    expect(calls).toEqual([]);
  });
});
