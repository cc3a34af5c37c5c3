// @vitest-environment node
import { describe, expect, it } from 'vitest';

import {
  businessOutcomeLabel,
  commitOutcomeLabel,
  executionTargetLabel,
  outputMemberLabel,
  outputValueText,
  runStateLabel,
  stepErrorLabel,
} from './labels';

describe('labels', () => {
  it.each([
    [runStateLabel, 'running', '执行中'],
    [runStateLabel, 'started', '执行中'],
    [runStateLabel, 'finished', '已完成'],
    [runStateLabel, 'paused_for_human', '等待人工确认'],
    [runStateLabel, 'unknown', '结果待确认'],
    [runStateLabel, 'archived_somehow', 'archived_somehow'],
    [runStateLabel, 'toString', 'toString'],
    [businessOutcomeLabel, 'succeeded', '操作成功'],
    [businessOutcomeLabel, 'failed', '操作失败'],
    [businessOutcomeLabel, 'unknown', '待确认'],
    [commitOutcomeLabel, 'succeeded', '已保存'],
    [commitOutcomeLabel, 'failed', '保存失败'],
    [commitOutcomeLabel, 'pending', '等待保存'],
    [executionTargetLabel, 'cloud', '云端'],
    [executionTargetLabel, 'local', '当前电脑'],
    [executionTargetLabel, undefined, '当前电脑'],
    [stepErrorLabel, 'element_not_found', '未找到目标页面元素'],
    [stepErrorLabel, 'collection_login_required', '请先登录小红书账号'],
    [stepErrorLabel, 'something_new', '步骤执行异常'],
    [stepErrorLabel, 'constructor', '步骤执行异常'],
    [outputMemberLabel, 'platformContentId', '平台内容 ID'],
    [outputMemberLabel, 'screenshotId', '截图编号'],
    [outputMemberLabel, 'custom', 'custom'],
  ] as [(value: string | undefined) => string, string | undefined, string][])('%o(%s) → %s', (label, value, expected) => {
    expect(label(value)).toBe(expected);
  });

  it.each([
    [undefined, '—'],
    [null, '—'],
    [true, '是'],
    [false, '否'],
    [0, '0'],
    ['', ''],
    [{ id: 'c1', tags: ['a'] }, '{\n  "id": "c1",\n  "tags": [\n    "a"\n  ]\n}'],
  ])('output value %o reads %s', (value, expected) => {
    expect(outputValueText(value)).toBe(expected);
  });
});
