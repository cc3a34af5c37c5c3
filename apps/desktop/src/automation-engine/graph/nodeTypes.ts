// The node types the front end knows by name: one label each (used wherever
// the catalogue is not loaded), which ones the interpreter retries, and the
// labels of a catalogue entry's effect.

export const NODE_TYPE_LABELS: Readonly<Record<string, string>> = {
  'browser.javascript': '执行页面 JavaScript',
  'browser.extractContent': '提取页面内容',
  'content.save': '保存内容',
  'browser.hover': '悬停元素',
  'browser.drag': '拖拽元素',
  'browser.check': '设置勾选',
  'browser.navigation': '导航操作',
  'browser.closeTab': '关闭标签页',
  'browser.dialog': '处理弹窗',
  'browser.waitDownload': '等待下载',
  'browser.navigate': '页面跳转',
  'browser.openTab': '打开标签页',
  'browser.wait': '等待元素',
  'browser.click': '点击元素',
  'browser.fill': '填写内容',
  'browser.pressKey': '按键 / 组合键',
  'browser.read': '读取内容',
  'browser.verify': '核对结果',
  'browser.screenshot': '页面截图',
  'browser.select': '选择选项',
  'browser.scroll': '滚动页面',
  'browser.exists': '检查元素',
  'browser.readAttribute': '读取属性',
  'browser.switchTab': '切换标签页',
  'browser.upload': '上传素材',
  'flow.delay': '等待',
  'flow.condition': '条件判断',
  'flow.repeat': '循环',
  'human.takeover': '人工接管',
  'flow.end': '流程结束',
};

/** The label of a type; an unknown type shows as itself. */
export function nodeTypeLabel(type: string): string {
  return Object.hasOwn(NODE_TYPE_LABELS, type) ? NODE_TYPE_LABELS[type] : type;
}

/** Types the interpreter repeats (up to twice) after a failed attempt. */
export const RETRIED_NODE_TYPES: ReadonlySet<string> = new Set([
  'browser.wait',
  'browser.read',
  'browser.verify',
  'browser.screenshot',
  'browser.exists',
  'browser.readAttribute',
  'browser.waitDownload',
]);

/** Types the interpreter evaluates itself; every other type goes to the extension. */
export const LOCAL_NODE_TYPES: ReadonlySet<string> = new Set([
  'content.save',
  'flow.delay',
  'flow.condition',
  'flow.repeat',
  'human.takeover',
  'flow.end',
]);

export interface EffectLabels {
  palette: string;
  canvas: string;
}

/** The palette and canvas labels of a catalogue entry's "effect". */
export function effectLabels(effect: string | undefined): EffectLabels {
  if (effect === 'external_write') return { palette: '执行页面操作', canvas: '外部操作' };
  if (effect === 'local_change') return { palette: '修改页面内容', canvas: '页面填写' };
  return { palette: '读取或控制流程', canvas: '读取 / 流程' };
}
