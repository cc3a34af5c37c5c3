// @vitest-environment node
import { expect, it } from 'vitest';

import { automationErrorText } from './errorText';

it.each([
  ['an error', new Error('脚本不存在'), '脚本不存在'],
  ['a rejected desktop command', { code: 'busy', message: '账号正在运行' }, '账号正在运行'],
  ['an object without a message', { code: 'busy' }, '读取失败'],
  ['a network failure', new TypeError('Failed to fetch'), '读取失败'],
  ['a bare text', 'boom', 'boom'],
  ['an empty message', new Error(''), '读取失败'],
])('%s', (_, error, expected) => {
  expect(automationErrorText(error, '读取失败')).toBe(expected);
});
