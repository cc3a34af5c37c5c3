// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { parseInvitationToken } from './token';

const T32 = 'a'.repeat(32);
const T160 = 'Ab9_.-'.repeat(26) + 'abcd';

describe('invitation tokens', () => {
  it.each([
    [T32, T32],
    [`  ${T32}\n`, T32],
    [T160, T160],
    ['a'.repeat(31), ''],
    ['a'.repeat(161), ''],
    ['a'.repeat(31) + '+', ''],
    ['K7MP9-XQ2RH', ''],
    [`https://any.example/invite/#token=${T32}`, T32],
    [`https://any.example/invite#token=${T32}`, T32],
    [`http://127.0.0.1:5173/invite?token=${T32}`, T32],
    [`https://any.example/invite?token=${'b'.repeat(32)}#token=${T32}`, T32],
    [`ostrelin://invite?token=${T32}`, T32],
    [`ostrelin://invite/?token=${T32}`, T32],
    [`ostrelin://invite/x?token=${T32}`, ''],
    [`ostrelin://other?token=${T32}`, ''],
    [`https://user:pw@any.example/invite#token=${T32}`, ''],
    [`https://user@any.example/invite#token=${T32}`, ''],
    [`https://any.example/invites#token=${T32}`, ''],
    [`https://any.example/a/invite#token=${T32}`, ''],
    [`ftp://any.example/invite#token=${T32}`, ''],
    [`https://any.example/invite#token=short`, ''],
    ['not a link', ''],
  ])('%s → %s', (text, token) => {
    expect(parseInvitationToken(text)).toBe(token);
  });
});
