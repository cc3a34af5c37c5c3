// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { Account } from '../api/records/accountRecord';
import { rowAction, type RowActionContext } from './rowAction';

type Row = Pick<Account, 'state' | 'accessRole' | 'occupiedBy'>;
const member = { type: 'member', displayName: '乙', email: 'b@example.com' };
const row = (state: Account['state'], occupant: string | null = null, accessRole = 'operator'): Row => ({
  state,
  accessRole,
  occupiedBy: occupant === null ? null : occupant === 'member' ? member : { type: occupant },
});
const desktop: RowActionContext = { desktop: true, operate: true, pending: false, storedLease: false };
const web: RowActionContext = { ...desktop, desktop: false };
const leased: RowActionContext = { ...desktop, storedLease: true };

describe('rowAction', () => {
  it.each([
    ['available, desktop', row('available'), desktop, 'local-start', '本地启动', false],
    ['available, website', row('available'), web, 'remote', '云端启动', false],
    ['in_use by another member', row('in_use', 'member'), desktop, null, '使用中', true],
    ['in_use with a stored lease here', row('in_use', 'member'), leased, 'local-stop', '停止', false],
    ['in_use by a cloud agent, stored lease here', row('in_use', 'cloud_agent'), leased, null, '使用中', true],
    ['in_use by a remote agent', row('in_use', 'remote_agent'), desktop, 'remote', '查看画面', false],
    ['in_use by a remote agent, website', row('in_use', 'remote_agent'), web, 'remote', '查看画面', false],
    ['stored lease on the website', row('in_use', 'member'), { ...leased, desktop: false }, null, '使用中', true],
    ['recovering', row('recovering'), desktop, null, '待恢复', true],
    ['proxy_error, desktop', row('proxy_error'), desktop, null, '本地启动', true],
    ['proxy_error, website', row('proxy_error'), web, null, '云端启动', true],
    ['viewer', row('available', null, 'viewer'), desktop, null, '本地启动', true],
    ['no operate permission', row('available'), { ...desktop, operate: false }, null, '本地启动', true],
    ['pending start', row('available'), { ...desktop, pending: true }, 'local-start', '处理中', true],
    ['pending stop', row('in_use', 'member'), { ...leased, pending: true }, 'local-stop', '处理中', true],
  ] as const)('%s', (_, account, context, kind, label, disabled) => {
    expect(rowAction(account, context)).toEqual({ kind, label, disabled });
  });
});
