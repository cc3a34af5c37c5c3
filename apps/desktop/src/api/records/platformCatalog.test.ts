// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { acceptableIcon, filterShownValue, isSavableUrl, lookupPlatform, pickerOptions, withSaved, type Platform } from './platformCatalog';

const platform = (name: string, fields: Partial<Platform> = {}): Platform => ({
  name,
  icon: '',
  url: '',
  recommended: false,
  aliases: [],
  ...fields,
});
const catalog = [
  platform('Shop', { icon: 'media:m1', url: 'https://shop.example/' }),
  platform('小红书', { aliases: ['RED', 'xhs'] }),
  platform('Ads'),
];

describe('lookupPlatform', () => {
  it.each([
    ['shop', 'Shop'],
    ['xHS', '小红书'],
    ['none', null],
  ])('%s → %s', (name, found) => {
    expect(lookupPlatform(catalog, name)?.name ?? null).toBe(found);
  });

  it("prefers a name over an earlier entry's alias", () => {
    const list = [platform('A', { aliases: ['b'] }), platform('B')];
    expect(lookupPlatform(list, 'b')?.name).toBe('B');
  });
});

describe('pickerOptions', () => {
  const values = (options: { value: string }[]) => options.map((option) => option.value);

  it('gives one option for names differing only in case, the first spelling winning', () => {
    expect(values(pickerOptions(catalog, { value: '', mode: 'form', extraNames: ['shop', 'SHOP', 'Other'] }))).toEqual([
      '小红书',
      'Ads',
      'Other',
      'Shop',
    ]);
  });

  it("keeps an account's platform missing from the catalogue, spelt as the account has it", () => {
    expect(values(pickerOptions(catalog, { value: '旧平台', mode: 'form' }))).toContain('旧平台');
    expect(values(pickerOptions(catalog, { value: 'SHOP', mode: 'form' })).filter((v) => v.toLowerCase() === 'shop')).toEqual(['SHOP']);
  });

  it('puts 全部平台 and 通用 first, never lists all or 通用 among the names, and carries icon and address', () => {
    const options = pickerOptions(catalog, { value: '通用', mode: 'filter', extraNames: ['all', '通用', ''] });
    expect(options.slice(0, 2)).toEqual([
      { value: 'all', label: '全部平台' },
      { value: '通用', label: '通用' },
    ]);
    expect(values(options).filter((v) => v === 'all' || v === '通用')).toEqual(['all', '通用']);
    expect(options.find((option) => option.value === 'Shop')).toEqual({
      value: 'Shop',
      label: 'Shop',
      icon: 'media:m1',
      description: 'https://shop.example/',
    });
    expect(values(pickerOptions(catalog, { value: '', mode: 'form' }))).not.toContain('通用');
  });

  it("the filter adapter shows the catalogue's spelling, or the value, or all", () => {
    expect([filterShownValue(catalog, 'shop'), filterShownValue(catalog, 'x'), filterShownValue(catalog, '')]).toEqual([
      'Shop',
      'x',
      'all',
    ]);
  });
});

describe('saving', () => {
  it.each([
    ['', true],
    ['  https://a.example/x  ', true],
    ['http://a.example', true],
    ['javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['a.example', false],
    [`https://a.example/${'x'.repeat(2048)}`, false],
  ])('url %j savable: %s', (url, savable) => {
    expect(isSavableUrl(url)).toBe(savable);
  });

  it.each([
    [{ type: 'image/png', size: 3 * 1024 * 1024 }, false],
    [{ type: 'image/png', size: 2 * 1024 * 1024 }, true],
    [{ type: 'image/webp', size: 1 }, true],
    [{ type: 'image/jpeg', size: 0 }, false],
    [{ type: 'image/gif', size: 10 }, false],
  ])('icon %j acceptable: %s', (file, ok) => {
    expect(acceptableIcon(file)).toBe(ok);
  });

  it('replaces the cached entry of the saved name', () => {
    const saved = platform('Shop', { url: 'https://new.example/' });
    expect(withSaved(catalog, saved).map((p) => [p.name, p.url])).toEqual([
      ['小红书', ''],
      ['Ads', ''],
      ['Shop', 'https://new.example/'],
    ]);
  });
});
