// @vitest-environment node
import { expect, it } from 'vitest';

import { assetFileProblem, booleanChoice, booleanFromChoice, numberValue } from './parameterValues';

it.each([
  [0, '请选择非空文件'],
  [1, null],
  [20_000_000, null],
  [20_000_001, '素材文件不能超过 20 MB'],
])('a file of %i bytes → %s', (size, expected) => {
  expect(assetFileProblem({ size })).toBe(expected);
});

it.each([
  ['', null],
  ['  ', null],
  ['0', 0],
  ['-2.5', -2.5],
  ['1e3', 1000],
])('number text %j → %j', (text, expected) => {
  expect(numberValue(text)).toBe(expected);
});

it.each([
  [true, 'true'],
  [false, 'false'],
  [null, ''],
  ['true', ''],
])('boolean %j round-trips through the chooser', (value, choice) => {
  expect(booleanChoice(value)).toBe(choice);
  expect(booleanFromChoice(choice)).toBe(value === true || value === false ? value : null);
});
