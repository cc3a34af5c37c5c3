// @vitest-environment node
import { expect, it } from 'vitest';

import type { AuditEvent } from './auditRecords';
import { targetCell } from './targetCell';

const event = (fields: Partial<AuditEvent>): AuditEvent => ({
  id: 'e',
  occurredAt: '',
  action: 'x',
  targetType: 'account',
  targetExists: true,
  result: 'success',
  ...fields,
});

it.each([
  [
    'an existing account',
    { targetId: 'a', targetName: '店铺' },
    true,
    { kind: 'link', type: '账号', text: '店铺', tooltip: '查看账号：店铺' },
  ],
  ['an existing target without a name', { targetId: 'a' }, true, { kind: 'link', text: '查看对象' }],
  [
    'an unknown type',
    { targetType: 'robot', targetId: 'r', targetName: 'R2' },
    true,
    { kind: 'link', type: 'robot', tooltip: '查看对象：R2' },
  ],
  [
    'a deleted member with a name',
    { targetType: 'member', targetId: 'u', targetName: '小明', targetExists: false },
    true,
    { kind: 'text', text: '小明', tooltip: 'u', deleted: true },
  ],
  ['a deleted target without a name', { targetId: 'a', targetExists: false }, true, { kind: 'text', text: '已删除对象', tooltip: 'a' }],
  ['no id and no name', {}, true, { kind: 'text', text: '—', deleted: false }],
  ['an invitation for a manager', { targetType: 'invitation', targetId: 'i', targetName: 'x@y.z' }, true, { kind: 'link' }],
  [
    'an invitation for an auditor',
    { targetType: 'invitation', targetId: 'i', targetName: 'x@y.z' },
    false,
    { kind: 'text', text: 'x@y.z', deleted: false },
  ],
  [
    'the organisation',
    { targetType: 'organization', targetId: 'o', targetName: '星河' },
    true,
    { kind: 'text', type: '组织', text: '星河', deleted: false },
  ],
])('%s', (_, fields, manage, expected) => {
  expect(targetCell(event(fields), manage)).toMatchObject(expected);
});
