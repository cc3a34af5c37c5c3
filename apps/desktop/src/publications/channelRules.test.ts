// @vitest-environment node
import { describe, expect, it } from 'vitest';

import {
  defaultPostText,
  INSTAGRAM_FORMAT,
  instagramKind,
  TIKTOK_MIXED_MEDIA,
  TIKTOK_NO_MEDIA,
  tiktokFormValid,
  tiktokMediaType,
  tiktokOptions,
  type TikTokForm,
} from './channelRules';

const jpeg = { kind: 'image', mimeType: 'image/jpeg', size: 1000 };
const bigJpeg = { kind: 'image', mimeType: 'image/jpeg', size: 8 * 1024 * 1024 + 1 };
const fullJpeg = { kind: 'image', mimeType: 'image/jpeg', size: 8 * 1024 * 1024 };
const png = { kind: 'image', mimeType: 'image/png', size: 1000 };
const mp4 = { kind: 'video', mimeType: 'video/mp4', size: 5000 };
const webm = { kind: 'video', mimeType: 'video/webm', size: 5000 };
const times = <T>(n: number, item: T) => Array.from({ length: n }, () => item);

describe('what the attachments allow on each channel', () => {
  it.each([
    ['no attachments', [], { refusal: TIKTOK_NO_MEDIA }, { refusal: INSTAGRAM_FORMAT }],
    ['one video and one image', [mp4, jpeg], { refusal: TIKTOK_MIXED_MEDIA }, { refusal: INSTAGRAM_FORMAT }],
    ['one MP4', [mp4], { mediaType: 'video' }, { kind: 'reels' }],
    ['one WebM', [webm], { mediaType: 'video' }, { refusal: INSTAGRAM_FORMAT }],
    ['two videos', [mp4, mp4], { refusal: TIKTOK_MIXED_MEDIA }, { refusal: INSTAGRAM_FORMAT }],
    ['one JPEG', [jpeg], { mediaType: 'photo' }, { kind: 'image' }],
    ['a JPEG of exactly 8 MiB', [fullJpeg], { mediaType: 'photo' }, { kind: 'image' }],
    ['a JPEG of 8 MiB + 1 byte', [bigJpeg], { mediaType: 'photo' }, { refusal: INSTAGRAM_FORMAT }],
    ['one PNG', [png], { mediaType: 'photo' }, { refusal: INSTAGRAM_FORMAT }],
    ['10 JPEGs', times(10, jpeg), { mediaType: 'photo' }, { kind: 'carousel' }],
    ['11 JPEGs', times(11, jpeg), { mediaType: 'photo' }, { refusal: INSTAGRAM_FORMAT }],
    ['35 images', times(35, png), { mediaType: 'photo' }, { refusal: INSTAGRAM_FORMAT }],
    ['36 images', times(36, jpeg), { refusal: TIKTOK_MIXED_MEDIA }, { refusal: INSTAGRAM_FORMAT }],
  ])('%s', (_, attachments, tiktok, instagram) => {
    expect(tiktokMediaType(attachments)).toEqual(tiktok);
    expect(instagramKind(attachments)).toEqual(instagram);
  });
});

describe('the default post text', () => {
  it.each([
    ['body and tags', '正文', ['a', '#b'], '正文\n#a\n#b'],
    ['empty parts skipped', '', ['', '#', 'c'], '#c'],
    ['only one leading # removed', 'x', ['##d'], 'x\n##d'],
  ])('%s', (_, body, tags, text) => {
    expect(defaultPostText(body, tags)).toBe(text);
  });
});

const creator = { privacy_level_options: ['PUBLIC_TO_EVERYONE', 'SELF_ONLY'] };
const form: TikTokForm = {
  mediaType: 'video',
  caption: 'caption',
  photoTitle: 'title',
  photoDescription: 'description',
  privacyLevel: 'PUBLIC_TO_EVERYONE',
  allowComment: true,
  allowDuet: true,
  allowStitch: true,
  declaration: false,
  ownBrand: false,
  partnering: false,
  aiGenerated: false,
};

describe('whether a TikTok form may be published', () => {
  it.each<[string, Partial<TikTokForm>, boolean]>([
    ['a complete form', {}, true],
    ['no privacy chosen', { privacyLevel: '' }, false],
    ['a privacy the account does not offer', { privacyLevel: 'FOLLOWER_OF_CREATOR' }, false],
    ['the declaration on without a type', { declaration: true }, false],
    ['the declaration with the own brand', { declaration: true, ownBrand: true }, true],
    ['partnering while only self sees it', { declaration: true, partnering: true, privacyLevel: 'SELF_ONLY' }, false],
    ['a caption of 2,200 UTF-16 units', { caption: 'a'.repeat(2200) }, true],
    ['a caption of 2,201 UTF-16 units', { caption: '😀'.repeat(1100) + 'a' }, false],
    ['a photo title of 91', { mediaType: 'photo', photoTitle: 'a'.repeat(91) }, false],
    ['a photo description of 4,001', { mediaType: 'photo', photoDescription: 'a'.repeat(4001) }, false],
    ['a long caption does not matter for photos', { mediaType: 'photo', caption: 'a'.repeat(3000) }, true],
  ])('%s', (_, change, valid) => {
    expect(tiktokFormValid({ ...form, ...change }, creator)).toBe(valid);
  });
});

describe('the options a TikTok submission sends', () => {
  const content = { title: '内容标题', defaultText: '默认文案' };

  it('a video sends its caption, the content title and the default text', () => {
    expect(tiktokOptions(form, creator, content)).toMatchObject({
      mediaType: 'video',
      caption: 'caption',
      title: '内容标题',
      description: '默认文案',
    });
  });

  it('a photo sends the default text as caption with its own title and description', () => {
    expect(tiktokOptions({ ...form, mediaType: 'photo' }, creator, content)).toMatchObject({
      mediaType: 'photo',
      caption: '默认文案',
      title: 'title',
      description: 'description',
    });
  });

  it.each<[string, Partial<TikTokForm>, object, object]>([
    ['all allowed', {}, {}, { disable_comment: false, disable_duet: false, disable_stitch: false }],
    ['comments not allowed', { allowComment: false }, {}, { disable_comment: true }],
    ['duets disabled by the account', {}, { duet_disabled: true }, { disable_duet: true, disable_stitch: false }],
    ['stitch disabled by the account', {}, { stitch_disabled: true }, { disable_stitch: true }],
    ['own brand', { declaration: true, ownBrand: true }, {}, { brand_organic_toggle: true, brand_content_toggle: false }],
    ['partnering', { declaration: true, partnering: true }, {}, { brand_organic_toggle: false, brand_content_toggle: true }],
    [
      'brand ticks with the declaration off',
      { ownBrand: true, partnering: true },
      {},
      { brand_organic_toggle: false, brand_content_toggle: false },
    ],
    ['AI generated', { aiGenerated: true }, {}, { is_aigc: true }],
  ])('%s', (_, change, account, sent) => {
    expect(tiktokOptions({ ...form, ...change }, { ...creator, ...account }, content)).toMatchObject(sent);
  });
});
