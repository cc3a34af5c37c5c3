'use strict';
// The 30 node types of the catalogue: titled config schemas, defaults, exits
// and effects, each at version 1.
const text = (title, extra = {}) => ({ title, type: 'string', ...extra });
const integer = (title, extra = {}) => ({ title, type: 'integer', ...extra });
const bool = (title) => ({ title, type: 'boolean' });
const selector = text('元素选择器');
const timeout = integer('超时（毫秒）', { minimum: 0, maximum: 30000, default: 10000, variable: true });

// type -> [label, effect, properties, required, defaults, edges]
const TYPES = {
  'browser.javascript': [
    '执行页面 JavaScript',
    'external_write',
    { code: text('脚本', { format: 'javascript' }), timeoutMs: integer('超时（毫秒）', { minimum: 100, maximum: 30000, default: 10000 }) },
    ['code'],
    { code: 'return document.title;', timeoutMs: 10000 },
  ],
  'browser.extractContent': ['提取页面内容', 'read', { selector }, [], {}],
  'content.save': ['保存内容', 'external_write', { content: text('内容引用') }, ['content'], { content: '' }],
  'browser.hover': ['悬停元素', 'local_change', { selector }, ['selector'], { selector: '' }],
  'browser.drag': ['拖拽元素', 'local_change', { selector, targetSelector: text('目标元素') }, ['selector'], { selector: '' }],
  'browser.check': ['设置勾选', 'local_change', { selector, checked: bool('勾选') }, ['selector'], { selector: '', checked: true }],
  'browser.navigation': [
    '导航操作',
    'read',
    { action: text('操作', { enum: ['back', 'forward', 'reload'] }) },
    ['action'],
    { action: 'back' },
  ],
  'browser.closeTab': ['关闭标签页', 'local_change', {}, [], {}],
  'browser.dialog': ['处理弹窗', 'local_change', { accept: bool('确认弹窗') }, [], { accept: true }],
  'browser.waitDownload': ['等待下载', 'read', { timeoutMs: timeout }, [], { timeoutMs: 10000 }],
  'browser.navigate': ['页面跳转', 'read', { url: text('网址', { minLength: 1 }) }, ['url'], { url: 'https://example.com/' }],
  'browser.openTab': ['打开标签页', 'read', { url: text('网址', { minLength: 1 }) }, ['url'], { url: 'https://example.com/' }],
  'browser.wait': [
    '等待元素',
    'read',
    { selector, condition: { title: '条件', type: 'object', properties: { type: text('类型') } }, timeoutMs: timeout },
    [],
    { selector: 'body', timeoutMs: 10000 },
  ],
  'browser.click': [
    '点击元素',
    'external_write',
    { selector, button: text('鼠标按键', { enum: ['left', 'right', 'middle'] }) },
    ['selector'],
    { selector: '' },
  ],
  'browser.fill': ['填写内容', 'local_change', { selector, value: text('内容') }, ['selector'], { selector: '', value: '' }],
  'browser.pressKey': ['按键 / 组合键', 'local_change', { key: text('按键', { minLength: 1 }) }, ['key'], { key: 'Enter' }],
  'browser.read': ['读取内容', 'read', { selector }, ['selector'], { selector: 'body' }],
  'browser.verify': ['核对结果', 'read', { selector, condition: { title: '条件', type: 'object' } }, [], {}],
  'browser.screenshot': ['页面截图', 'read', {}, [], {}],
  'browser.select': [
    '选择选项',
    'local_change',
    { selector, values: { title: '选项', type: 'array', items: { type: 'string' }, maxItems: 40 } },
    ['selector'],
    { selector: '', values: [] },
  ],
  'browser.scroll': ['滚动页面', 'read', { selector, direction: text('方向', { enum: ['up', 'down'] }) }, [], { direction: 'down' }],
  'browser.exists': ['检查元素', 'read', { selector }, ['selector'], { selector: '' }],
  'browser.readAttribute': [
    '读取属性',
    'read',
    { selector, attribute: text('属性名', { minLength: 1 }) },
    ['selector', 'attribute'],
    { selector: '', attribute: 'href' },
  ],
  'browser.switchTab': ['切换标签页', 'read', { index: integer('标签序号', { minimum: 0 }) }, [], { index: 0 }],
  'browser.upload': [
    '上传素材',
    'local_change',
    { selector, assetId: text('素材'), assetIds: { title: '素材列表', type: 'array', items: { type: 'string' }, maxItems: 40 } },
    ['selector'],
    { selector: 'input[type=file]', assetId: '' },
  ],
  'flow.delay': [
    '等待',
    'flow',
    { durationMs: integer('时长（毫秒）', { minimum: 0, maximum: 600000, variable: true }) },
    ['durationMs'],
    { durationMs: 1000 },
  ],
  'flow.condition': ['条件判断', 'flow', { input: text('判断值') }, ['input'], { input: '' }, ['true', 'false']],
  'flow.repeat': [
    '循环',
    'flow',
    { maxIterations: integer('次数', { minimum: 1, maximum: 1000, variable: true }) },
    ['maxIterations'],
    { maxIterations: 3 },
    ['body', 'done'],
  ],
  'human.takeover': ['人工接管', 'flow', { reason: text('说明') }, [], {}],
  'flow.end': ['流程结束', 'flow', {}, [], {}, []],
};

const NODE_TYPES = Object.entries(TYPES).map(([type, [label, effect, properties, required, defaultConfig, edges]]) => ({
  type,
  version: 1,
  label,
  effect,
  configSchema: { properties, required },
  defaultConfig,
  edges: edges ?? ['success'],
}));

const KNOWN_TYPES = new Set(Object.keys(TYPES));

module.exports = { NODE_TYPES, KNOWN_TYPES };
