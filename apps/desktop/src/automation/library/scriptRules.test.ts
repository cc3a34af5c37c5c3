// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { AutomationScript } from '../../automation-engine';
import { accountsForScript, canDeleteScript, executionPlacesText, scriptMatches, scriptSubtitles } from './scriptRules';

const script = (fields: Partial<AutomationScript>): AutomationScript => ({
  id: 's',
  name: '店铺巡检',
  platform: 'Shopify',
  version: 1,
  ...fields,
});

describe('script lists', () => {
  it.each([
    ['name, any case', script({ name: 'Daily Check' }), 'daily', '', true],
    ['platform', script({}), 'shopify', '', true],
    ['description', script({ description: '检查库存' }), '库存', '', true],
    ['publisher', script({ scope: 'public', publisher: '社区' }), '社区', '', true],
    ['nothing', script({}), '库存', '', false],
    ['platform filter, any case', script({}), '', 'SHOPIFY', true],
    ['another platform', script({}), '', 'TikTok', false],
    ['the universal platform as a filter', script({ platform: '通用' }), '', '通用', true],
    ['a universal script under another platform', script({ platform: '通用' }), '', 'Shopify', false],
  ])('search matches %s', (_, entry, search, platform, expected) => {
    expect(scriptMatches(entry, search, platform)).toBe(expected);
  });

  it.each([
    [script({ scope: 'public', publisher: '社区', description: '读取标题' }), ['读取标题', '社区 提供']],
    [script({ scope: 'public', publisher: '社区' }), ['社区 提供']],
    [script({ sourceScriptId: 'p1' }), ['基于公开脚本修改']],
    [script({ scope: 'organization' }), ['团队自建流程']],
  ])('subtitles %#', (entry, lines) => {
    expect(scriptSubtitles(entry)).toEqual(lines);
  });

  it.each([
    [script({}), true],
    [script({ sourceScriptId: 'p1' }), true],
    [script({ isPublicPublished: true }), false],
    [script({ scope: 'public' }), false],
  ])('delete offered %#', (entry, expected) => {
    expect(canDeleteScript(entry)).toBe(expected);
  });
});

it.each([
  [['browser.navigate', 'flow.end'], '当前电脑或云端'],
  [['browser.upload'], '当前电脑'],
  [['human.takeover'], '当前电脑'],
])('a graph of %j runs on %s', (types, expected) => {
  const nodes = types.map((type, index) => ({ id: `n${index}`, type, version: 1, config: {}, next: {} }));
  expect(executionPlacesText({ schemaVersion: 1, entry: 'n0', nodes })).toBe(expected);
});

it('offers accounts that are not archived, not view-only and of the platform (any for 通用)', () => {
  const accounts = [
    { id: 'a', displayName: 'a', platform: 'shopify', state: 'available', accessRole: 'operator' },
    { id: 'b', displayName: 'b', platform: 'Shopify', state: 'archived', accessRole: 'operator' },
    { id: 'c', displayName: 'c', platform: 'Shopify', state: 'in_use', accessRole: 'viewer' },
    { id: 'd', displayName: 'd', platform: 'TikTok', state: 'in_use', accessRole: 'owner' },
  ];
  expect(accountsForScript(accounts, 'Shopify').map((account) => account.id)).toEqual(['a']);
  expect(accountsForScript(accounts, '通用').map((account) => account.id)).toEqual(['a', 'd']);
});
