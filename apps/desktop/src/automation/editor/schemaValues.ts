// Defaults and value labels of the node form's fields.
import type { PropertySchema } from '../../automation-engine';
import { GRAPH_LIMITS } from '../../automation-engine';

export function defaultValue(schema: PropertySchema): unknown {
  if (schema.default !== undefined) return structuredClone(schema.default);
  if (schema.type === 'object') {
    const value: Record<string, unknown> = {};
    for (const key of schema.required ?? []) {
      const member = schema.properties?.[key];
      if (member) value[key] = defaultValue(member);
    }
    return value;
  }
  if (schema.type === 'array') return [];
  if (schema.type === 'boolean') return false;
  if (schema.enum && schema.enum.length > 0) return schema.enum[0];
  if (schema.type === 'integer') return schema.minimum ?? 0;
  return '';
}

export function maxItems(schema: PropertySchema): number {
  return schema.maxItems ?? GRAPH_LIMITS.maxListItems;
}

const SCROLL_LABELS: Readonly<Record<string, string>> = { left: '向左', right: '向右', up: '向上', down: '向下' };

const VALUE_LABELS: Readonly<Record<string, string>> = {
  full: '完整内容',
  summary: '列表摘要（保留已有正文和媒体）',
  iframe: 'iframe',
  shadow: 'Shadow DOM',
  exists: '存在',
  absent: '不存在',
  visible: '可见',
  hidden: '隐藏',
  enabled: '可用',
  checked: '勾选状态',
  text: '文本',
  value: '值',
  url: 'URL',
  navigation: '已发生导航',
  equals: '等于',
  contains: '包含',
  left: '左键',
  right: '右键',
  replace: '覆盖',
  append: '追加',
  label: '选项文字',
  up: '向上',
  down: '向下',
  back: '后退',
  forward: '前进',
  reload: '刷新',
  accept: '接受',
  dismiss: '取消',
  new: '本次动作新打开的标签页',
};

export function enumValueLabel(title: string, value: unknown): string {
  const text = String(value);
  const labels = title.startsWith('滚动方向') ? SCROLL_LABELS : VALUE_LABELS;
  return Object.hasOwn(labels, text) ? labels[text] : text;
}

/** Whether a member of an object field is optional. */
export function isOptionalMember(object: PropertySchema, value: Record<string, unknown> | undefined, key: string): boolean {
  if (object.required?.includes(key)) return false;
  if (key === 'value' && ['text', 'value', 'url'].includes(String(value?.type))) return false;
  return true;
}

/** The text of a JSON-object field as a value: the object, or the raw text while it does not parse to one. */
export function parseJsonObject(text: string): { value: unknown; valid: boolean } {
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return { value: parsed, valid: true };
  } catch {
    // kept as text below
  }
  return { value: text, valid: false };
}

/** An integer field's text as a value: a number, or the text for a "$" reference; undefined when empty. */
export function integerFieldValue(text: string): unknown {
  if (text.trim() === '') return undefined;
  if (text.startsWith('$')) return text;
  const number = Number(text);
  return Number.isFinite(number) ? number : text;
}
