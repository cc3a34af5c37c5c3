import { describe, expect, it } from 'vitest';

import { DUPLICATE_KEY, INVALID_KEY, newParameter, parameterKeyProblem } from './parameterKeys';

const keys = (...names: string[]) => names.map((key) => ({ key }));

describe('task parameter keys', () => {
  it.each([
    { name: 'an empty list', inputs: keys(), key: 'param1' },
    { name: 'two parameters', inputs: keys('param1', 'param2'), key: 'param3' },
    { name: 'after removing the first of two', inputs: keys('param2'), key: 'param3' },
    { name: 'a gap taken further on', inputs: keys('param2', 'param3'), key: 'param4' },
  ])('添加参数 with $name gives $key', ({ inputs, key }) => {
    expect(newParameter(inputs)).toEqual({ key, label: '新参数', type: 'string' });
  });

  it.each([
    { name: 'a Chinese name', inputs: keys('标题', 'title'), index: 0, problem: null },
    { name: 'underscore, hyphen and digit', inputs: keys('_内部-2'), index: 0, problem: null },
    { name: 'a leading digit', inputs: keys('2x'), index: 0, problem: INVALID_KEY },
    { name: 'an empty name', inputs: keys(''), index: 0, problem: INVALID_KEY },
    { name: 'a blank inside', inputs: keys('a b'), index: 0, problem: INVALID_KEY },
    { name: 'a name used twice', inputs: keys('标题', '标题'), index: 1, problem: DUPLICATE_KEY },
  ])('$name: $problem', ({ inputs, index, problem }) => {
    expect(parameterKeyProblem(inputs, index)).toBe(problem);
  });
});
