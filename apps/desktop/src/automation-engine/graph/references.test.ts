// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { resolveNodeConfig, resolveReference, type ReferenceScope } from './references';

const scope: ReferenceScope = {
  inputs: { a: [5], name: 'Li', photo: 'asset-1', flag: false },
  outputs: { extract: { value: { title: 't' }, list: [1, 2] }, input: { value: 'shadowed' } },
};

describe('resolveReference', () => {
  it.each([
    ['$input.a.0', 5],
    ['$input.a.00', undefined],
    ['$input.a.-0', undefined],
    ['$input.a.01', undefined],
    ['$input.a.1', undefined],
    ['$input.a.length', undefined],
    ['$input.missing', undefined],
    ['$input.flag', false],
    ['$input.__proto__', undefined],
    ['$input.name.length', undefined],
    ['$input.a.constructor', undefined],
    ['$input', undefined],
    ['$extract', undefined],
    ['$.x', undefined],
    ['$extract..value', undefined],
    ['$extract.value', { title: 't' }],
    ['$extract.value.title', 't'],
    ['$extract.list.1', 2],
    ['$extract.toString', undefined],
    ['$input.value', undefined],
  ])('%s', (reference, expected) => {
    expect(resolveReference(reference, scope)).toEqual(expected);
  });
});

describe('resolveNodeConfig', () => {
  it('drops unresolved members, nulls unresolved list items and passes other values', () => {
    const config = {
      value: '$input.name',
      gone: '$input.missing',
      values: ['$input.name', '$input.missing', 3],
      target: { selector: '$extract.value.title', path: ['$nope.x'] },
      plain: 'text',
      count: 2,
    };
    expect(resolveNodeConfig('browser.fill', config, scope)).toEqual({
      value: 'Li',
      values: ['Li', null, 3],
      target: { selector: 't', path: [null] },
      plain: 'text',
      count: 2,
    });
  });

  it("keeps the page script's code as written and resolves its other members", () => {
    const resolved = resolveNodeConfig('browser.javascript', { code: '$input.name', timeoutMs: '$input.a.0' }, scope);
    expect(resolved).toEqual({ code: '$input.name', timeoutMs: 5 });
  });

  it('keeps a member named __proto__ as a plain member', () => {
    const config = JSON.parse('{"__proto__": {"polluted": true}}') as Record<string, unknown>;
    const resolved = resolveNodeConfig('browser.fill', config, scope);
    expect(Object.getPrototypeOf(resolved)).toBe(Object.prototype);
    expect(JSON.stringify(resolved)).toBe('{"__proto__":{"polluted":true}}');
  });
});
