// @vitest-environment node
import { expect, it } from 'vitest';

import type { PublicSubmission } from '../../automation-engine';
import { publicationState } from './reviewRules';

const submission = (reviewState: PublicSubmission['reviewState'], fields: Partial<PublicSubmission> = {}): PublicSubmission => ({
  scriptId: 's',
  version: 3,
  sourceVersion: 3,
  name: '脚本',
  platform: '通用',
  reviewState,
  listed: reviewState === 'approved',
  ...fields,
});

const saved = { version: 3, loading: false, failed: false, latest: null, dirty: false };

it.each([
  ['unsaved script', { ...saved, version: null }, '未保存', false, '保存脚本后可提交公开审核'],
  ['loading', { ...saved, loading: true }, '加载中…', false, '点击按钮填写发布说明并提交审核'],
  ['load failed', { ...saved, failed: true }, '加载失败', false, '暂时无法获取发布状态'],
  ['never submitted', saved, '未发布', true, '点击按钮填写发布说明并提交审核'],
  ['never submitted, unsaved changes', { ...saved, dirty: true }, '未发布', true, '有未保存的修改，请先保存再提交审核'],
  ['pending', { ...saved, latest: submission('pending') }, '待审核', false, '申请审核中，请等待审核结果'],
  ['approved', { ...saved, latest: submission('approved') }, '已公开', false, '此版本已审核通过，客户不可撤回'],
  ['approved, unlisted', { ...saved, latest: submission('approved', { listed: false }) }, '已下架', false, '此公开版本已下架'],
  ['disabled', { ...saved, latest: submission('disabled') }, '已禁用', false, '此公开版本已被禁用，修改并保存新版本后可重新提交'],
  ['rejected with a note', { ...saved, latest: submission('rejected', { reviewNote: '缺少说明' }) }, '已驳回', true, '审核意见：缺少说明'],
  ['rejected', { ...saved, latest: submission('rejected') }, '已驳回', true, '申请未通过审核，可调整说明后重新提交'],
  ['withdrawn', { ...saved, latest: submission('withdrawn') }, '已撤回', true, '申请已撤回，可重新提交审核'],
  ['another version approved', { ...saved, latest: submission('approved', { sourceVersion: 2 }) }, '未发布', true, '上次提交：v2 · 已公开'],
  ['another version pending', { ...saved, latest: submission('pending', { sourceVersion: 2 }) }, '未发布', false, '上次提交：v2 · 待审核'],
])('%s', (_, input, status, canSubmit, hint) => {
  expect(publicationState(input)).toMatchObject({ status, canSubmit, hint });
});
