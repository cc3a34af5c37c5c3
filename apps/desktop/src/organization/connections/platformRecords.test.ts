// @vitest-environment node
import { describe, expect, it } from 'vitest';

import {
  accountOptions,
  authorizeLabel,
  capabilityLabel,
  eventLabel,
  mayDelete,
  mayDisconnect,
  missingScopes,
  missingScopesNotice,
  scopeLabel,
  sessionEndText,
  statusLabel,
  syncTimeText,
  type PlatformConnection,
  type PlatformProvider,
} from './platformRecords';

const tiktok: PlatformProvider = {
  key: 'tiktok',
  name: 'TikTok',
  configured: true,
  scopes: ['user.info.basic', 'user.info.profile', 'video.list', 'video.publish'],
};

const connection = (change: Partial<PlatformConnection>): PlatformConnection => ({
  id: 'c1',
  name: 'TikTok',
  remark: '',
  providerKey: 'tiktok',
  status: 'connected',
  subjectName: '品牌号',
  externalSubjectId: 'ext-1',
  scopes: [],
  browserAccountId: null,
  browserAccountName: null,
  lastSyncedAt: null,
  lastError: '',
  revision: 1,
  revocationPending: false,
  ...change,
});

describe('labels', () => {
  it.each([
    [statusLabel, 'needs_reauthorization', '需重新授权'],
    [statusLabel, 'suspended', 'suspended'],
    [capabilityLabel, 'publish.image', '图文发布'],
    [capabilityLabel, 'stories.publish', 'stories.publish'],
    [scopeLabel, 'video.upload', '上传内容到 TikTok'],
    [scopeLabel, 'toString', 'toString'],
    [eventLabel, 'assets.synced', '同步资产'],
    [eventLabel, 'connection.archived', 'connection.archived'],
  ])('%o(%s) reads %s', (label, value, text) => {
    expect(label(value)).toBe(text);
  });

  it('a missing synchronisation reads 尚未同步', () => {
    expect(syncTimeText(null)).toBe('尚未同步');
  });
});

describe('missing scopes', () => {
  it.each([
    ['granted in another order', ['video.publish', 'user.info.basic'], 'connected', ['user.info.profile', 'video.list']],
    ['all granted', [...tiktok.scopes, 'extra'], 'connected', []],
    ['not connected', [], 'needs_reauthorization', []],
  ])('%s', (_, scopes, status, missing) => {
    expect(missingScopes(tiktok, connection({ scopes, status }))).toEqual(missing);
  });

  it('no provider known yet names none', () => {
    expect(missingScopes(null, connection({}))).toEqual([]);
  });

  it.each([
    [true, '尚未获得：读取账号资料、读取已发布内容。请点击重新授权，补充内容运营所需权限。'],
    [false, '尚未获得：读取账号资料、读取已发布内容。请联系管理员补充授权。'],
  ])('the notice for a manager (%s)', (manager, text) => {
    expect(missingScopesNotice(['user.info.profile', 'video.list'], manager)).toBe(text);
    expect(missingScopesNotice([], manager)).toBeNull();
  });
});

describe('what a connection offers', () => {
  it.each([
    // status, external subject id, button, disconnect, delete
    ['pending_authorization', '', '连接平台', false, true],
    ['disconnected', '', '连接平台', false, true],
    ['disconnected', 'ext-1', '连接平台', false, false],
    ['connected', 'ext-1', '重新授权', true, false],
    ['connected', '', '重新授权', false, false],
    ['needs_reauthorization', 'ext-1', '重新授权', true, false],
  ])('%s with subject %o', (status, externalSubjectId, button, disconnect, remove) => {
    const record = connection({ status, externalSubjectId });
    expect([authorizeLabel(status), mayDisconnect(record), mayDelete(record)]).toEqual([button, disconnect, remove]);
  });
});

describe('authorization session ends', () => {
  it.each([
    [{ status: 'succeeded' }, '授权已完成，可查看账号信息。'],
    [{ status: 'failed', error: '用户拒绝了授权' }, '用户拒绝了授权'],
    [{ status: 'expired', error: '' }, '授权已取消或过期，请重新发起。'],
    [{ status: 'cancelled', error: null }, '授权已取消或过期，请重新发起。'],
  ])('%o', (end, text) => {
    expect(sessionEndText({ id: 's', authorizationUrl: '', ...end })).toBe(text);
  });
});

describe('browser account choices', () => {
  const found = [{ id: 'a1', displayName: '店铺一号', platform: 'TikTok' }];
  it.each([
    ['nothing preselected', { id: null }, ['', 'a1']],
    ['a preselected account among those found', { id: 'a1', name: '店铺一号' }, ['', 'a1']],
    ['a preselected account not found is kept', { id: 'a9', name: '旧账号' }, ['', 'a9', 'a1']],
  ])('%s', (_, preselected, values) => {
    expect(accountOptions('不绑定浏览器账号', found, preselected).map((option) => option.value)).toEqual(values);
  });

  it('labels: the found ones with their platform, a kept one by its name or 当前绑定账号', () => {
    expect(accountOptions('不选择，使用系统默认浏览器', found, { id: 'a9' }).map((option) => option.label)).toEqual([
      '不选择，使用系统默认浏览器',
      '当前绑定账号',
      '店铺一号 · TikTok',
    ]);
  });
});
