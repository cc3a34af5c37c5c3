// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { joinTags, parseHashtags, parseTags } from './tags';

describe('tags', () => {
  it.each([
    ['新品,新品，新品', ['新品']],
    [' 新品 ，品牌故事\n新品\r\n, ,', ['新品', '品牌故事']],
    ['#新品', ['#新品']],
    ['', []],
  ])('%j reads %j', (text, tags) => {
    expect(parseTags(text)).toEqual(tags);
  });
});

describe('hashtags', () => {
  it.each([
    ['新品，#新品', ['新品']],
    ['##新品, # 产品介绍\n#', ['新品', '产品介绍']],
    ['a#b', ['a#b']],
  ])('%j reads %j', (text, hashtags) => {
    expect(parseHashtags(text)).toEqual(hashtags);
  });

  it('a loaded list reads back to itself', () => {
    expect(parseHashtags(joinTags(['新品', '产品介绍']))).toEqual(['新品', '产品介绍']);
  });
});
