// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { errorMessage } from './errorMessage';

describe('errorMessage', () => {
  it.each([
    ['an error', new Error('坏了'), '坏了'],
    ['a text', '文件名无效', '文件名无效'],
    ['a shell command error', { code: 'X', message: '无法保存' }, '无法保存'],
    ['an object whose message is no text', { message: 42 }, '42'],
    ['an object without message', { code: 'X' }, '操作失败，请重试'],
    ['nothing', undefined, '操作失败，请重试'],
    ['a number', 7, '操作失败，请重试'],
    ["Chromium's network failure", new TypeError('Failed to fetch'), '操作失败，请重试'],
    ["WebKit's network failure", new TypeError('Load failed'), '操作失败，请重试'],
    ['a time limit', new DOMException('signal timed out', 'TimeoutError'), '操作失败，请重试'],
    ['a body that is not JSON', new SyntaxError('Unexpected token < in JSON'), '操作失败，请重试'],
  ])('%s', (_, failure, text) => {
    expect(errorMessage(failure)).toBe(text);
  });
});
