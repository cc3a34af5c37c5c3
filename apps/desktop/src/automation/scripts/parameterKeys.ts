// The task parameters' keys as the "任务参数定义" dialog checks them: each a
// valid name, no two alike; a new parameter gets a key not yet used.
import { INPUT_KEY_PATTERN } from '../../automation-engine';
import type { GraphInput } from '../../automation-engine';

export const INVALID_KEY = '参数名称需以文字或下划线开头，只能包含文字、数字、下划线和连字符';
export const DUPLICATE_KEY = '参数名已被其他参数使用';

/** The parameter "添加参数" appends: "param" + (count + 1), counting on while that key is taken. */
export function newParameter(inputs: readonly Pick<GraphInput, 'key'>[]): GraphInput {
  const taken = new Set(inputs.map((input) => input.key));
  let number = inputs.length + 1;
  while (taken.has(`param${number}`)) number += 1;
  return { key: `param${number}`, label: '新参数', type: 'string' } as GraphInput;
}

/** What is wrong with the key of `inputs[index]`, or null. */
export function parameterKeyProblem(inputs: readonly Pick<GraphInput, 'key'>[], index: number): string | null {
  const key = inputs[index]?.key ?? '';
  if (!INPUT_KEY_PATTERN.test(key)) return INVALID_KEY;
  return inputs.some((input, at) => at !== index && input.key === key) ? DUPLICATE_KEY : null;
}
