// @vitest-environment node
import { describe, expect, it } from 'vitest';

import {
  registerBlocker,
  coolDownSeconds,
  EMPTY_CODE_RECORD,
  isCodeAddress,
  registerBody,
  sendButtonLabel,
  typeCode,
  type CodeRecord,
} from './registrationCode';

const SENT: CodeRecord = { email: 'ann@example.com', token: 'code-token', code: '', expiresAt: '2026-12-13T10:10:00Z' };
const FIELDS = { displayName: ' 安 ', organizationName: ' 极光科技 ', email: '  Ann@Example.COM ', password: '12345678' };

describe('registration code', () => {
  it.each([
    ['a@b.c', true],
    ['ann@example.com', true],
    ['a@b..c', true],
    ['a@bc', false],
    ['a@.bc', false],
    ['a@bc.', false],
    ['@b.c', false],
    ['a b@c.d', false],
    ['a@b@c.d', false],
    ['', false],
  ])('address form %j: %s', (address, ok) => {
    expect(isCodeAddress(address)).toBe(ok);
  });

  it.each([
    { name: 'digits kept, six at most', record: SENT, email: 'ANN@example.com ', input: '12a34-5678', code: '123456', token: 'code-token' },
    { name: 'another address drops the token', record: SENT, email: 'bob@example.com', input: '12', code: '12', token: '' },
  ])('typing: $name', ({ record, email, input, code, token }) => {
    const next = typeCode(record, email, input);
    expect(next.code).toBe(code);
    expect(next.token).toBe(token);
  });

  it.each([
    { state: { sending: true, coolDown: 30, record: SENT, email: SENT.email }, label: '发送中…' },
    { state: { sending: false, coolDown: 30, record: SENT, email: SENT.email }, label: '30 秒后重发' },
    { state: { sending: false, coolDown: 0, record: SENT, email: ' ANN@example.com' }, label: '重新发送' },
    { state: { sending: false, coolDown: 0, record: SENT, email: 'bob@example.com' }, label: '发送验证码' },
    { state: { sending: false, coolDown: 0, record: EMPTY_CODE_RECORD, email: '' }, label: '发送验证码' },
  ])('button reads $label', ({ state, label }) => {
    expect(sendButtonLabel(state)).toBe(label);
  });

  it.each([
    [60_000, 0, 60],
    [60_000, 1, 60],
    [60_000, 59_001, 1],
    [60_000, 60_000, 0],
    [60_000, 70_000, 0],
  ])('cool-down ending at %i, now %i: %i s', (endsAt, now, seconds) => {
    expect(coolDownSeconds(endsAt, now)).toBe(seconds);
  });

  it.each([
    { name: 'complete', fields: FIELDS, record: { ...SENT, code: '123456' }, blocker: null },
    { name: 'five digits', fields: FIELDS, record: { ...SENT, code: '12345' }, blocker: '请填写 6 位验证码' },
    {
      name: 'code of another address',
      fields: { ...FIELDS, email: 'bob@example.com' },
      record: { ...SENT, code: '123456' },
      blocker: '请先向这个邮箱发送验证码',
    },
    { name: 'no code token', fields: FIELDS, record: { ...SENT, token: '', code: '123456' }, blocker: '请先向这个邮箱发送验证码' },
    { name: 'blank team', fields: { ...FIELDS, organizationName: '  ' }, record: { ...SENT, code: '123456' }, blocker: '请填写团队名称' },
    { name: 'blank name', fields: { ...FIELDS, displayName: '' }, record: { ...SENT, code: '123456' }, blocker: '请填写姓名' },
    {
      name: 'short password',
      fields: { ...FIELDS, password: '1234567' },
      record: { ...SENT, code: '123456' },
      blocker: '密码至少需要 8 个字符',
    },
  ])('form may be sent: $name', ({ fields, record, blocker }) => {
    expect(registerBlocker(fields, record)).toBe(blocker);
  });

  it('the body carries the proven address, not the typed one', () => {
    expect(registerBody(FIELDS, { ...SENT, code: '123456' })).toEqual({
      displayName: '安',
      email: 'ann@example.com',
      password: '12345678',
      organizationName: '极光科技',
      registrationToken: 'code-token',
      verificationCode: '123456',
    });
  });
});
