// The texts runs and their steps show: states, outcomes, where a run ran,
// step error codes and the members of a step's output.

const RUN_STATE_LABELS: Readonly<Record<string, string>> = {
  pending: '等待执行',
  acquiring: '获取账号',
  preparing: '准备中',
  running: '执行中',
  started: '执行中',
  paused_for_human: '等待人工确认',
  stopping: '停止中',
  committing: '提交数据',
  completed: '已完成',
  finished: '已完成',
  failed: '执行失败',
  cancelled: '已取消',
  recovering: '恢复中',
  unknown: '结果待确认',
};

const STEP_ERROR_LABELS: Readonly<Record<string, string>> = {
  javascript_error: 'JavaScript 执行失败',
  javascript_timeout: 'JavaScript 执行超时',
  javascript_result_not_serializable: '返回值无法转换为 JSON',
  javascript_result_too_large: 'JavaScript 返回结果过大',
  collection_invalid_url: '请使用小红书笔记完整链接',
  collection_unsupported_platform: '暂不支持此平台采集',
  collection_wrong_page: '页面已跳转，未能打开目标笔记',
  collection_login_required: '请先登录小红书账号',
  collection_verification_required: '请在账号浏览器中完成验证后重试',
  collection_inaccessible: '目标笔记已删除、私密或无法访问',
  collection_note_mismatch: '页面数据与目标笔记不一致',
  collection_invalid_data: '笔记数据格式无法识别',
  element_not_found: '未找到目标页面元素',
  verification_failed: '页面核对未通过',
  execution_unknown: '执行结果无法确认',
  timeout: '操作超时',
  connection_lost: '浏览器连接中断',
};

const OUTPUT_MEMBER_LABELS: Readonly<Record<string, string>> = {
  collection: '采集入库回执',
  platform: '来源平台',
  platformContentId: '平台内容 ID',
  title: '页面标题',
  url: '页面网址',
  text: '读取文本',
  value: '结果',
  exists: '元素是否存在',
  matched: '是否匹配',
  filename: '文件名',
  screenshot: '截图',
  screenshotId: '截图编号',
  assetId: '素材编号',
};

const own = (table: Readonly<Record<string, string>>, key: unknown): string | undefined =>
  typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;

/** A run's or a step's state; an unknown state shows itself. */
export function runStateLabel(state: string | null | undefined): string {
  return own(RUN_STATE_LABELS, state) ?? String(state ?? '');
}

export function businessOutcomeLabel(outcome: string | null | undefined): string {
  if (outcome === 'succeeded') return '操作成功';
  if (outcome === 'failed') return '操作失败';
  return '待确认';
}

export function commitOutcomeLabel(outcome: string | null | undefined): string {
  if (outcome === 'succeeded') return '已保存';
  if (outcome === 'failed') return '保存失败';
  return '等待保存';
}

export function executionTargetLabel(target: string | null | undefined): string {
  return target === 'cloud' ? '云端' : '当前电脑';
}

export function stepErrorLabel(code: string): string {
  return own(STEP_ERROR_LABELS, code) ?? '步骤执行异常';
}

export function outputMemberLabel(key: string): string {
  return own(OUTPUT_MEMBER_LABELS, key) ?? key;
}

/** A value of a step's output as text. */
export function outputValueText(value: unknown): string {
  if (value === undefined || value === null) return '—';
  if (typeof value === 'boolean') return value ? '是' : '否';
  if (typeof value === 'object') return JSON.stringify(value, null, 2);
  return String(value);
}

/** Run states whose record may be deleted. */
export const DELETABLE_RUN_STATES: ReadonlySet<string> = new Set(['completed', 'failed', 'cancelled']);
