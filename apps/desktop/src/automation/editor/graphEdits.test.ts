// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { AutomationGraph, NodeTypeDefinition } from '../../automation-engine';
import { buildCatalogue } from './catalogue';
import { completenessMessages, summariseCompleteness } from './completeness';
import {
  addNode,
  changeNodeType,
  deleteNode,
  moveNode,
  parseRawGraph,
  removeEdges,
  renameNode,
  setConfigValue,
  setEntry,
  setExit,
} from './graphEdits';
import { keepUnchangedNodes } from './keepUnchangedNodes';

function def(type: string, edges: string[], defaultConfig: Record<string, unknown> = {}, version = 1): NodeTypeDefinition {
  return {
    type,
    version,
    configSchema: {
      properties: type.startsWith('browser.') ? { selector: { title: '元素选择器' }, value: { title: '填写内容', minLength: 1 } } : {},
      required: type === 'browser.fill' ? ['value'] : [],
    },
    defaultConfig,
    edges,
  };
}

const catalogue = buildCatalogue([
  def('browser.click', ['success'], { selector: '' }),
  def('browser.fill', ['success'], { selector: '', value: '' }, 1),
  def('browser.fill', ['success'], { selector: '', value: '' }, 2),
  def('flow.condition', ['true', 'false'], {}),
  def('browser.upload', ['success'], { assetId: '' }),
]);

function graph(): AutomationGraph {
  return {
    schemaVersion: 1,
    entry: 'a',
    nodes: [
      { id: 'a', type: 'flow.condition', version: 1, config: {}, next: { true: 'b', false: 'a' } },
      { id: 'b', type: 'browser.click', version: 1, config: { selector: '#x', extra: 1 }, next: { success: 'a' } },
    ],
    layout: { a: { x: 1, y: 2 }, b: { x: 3, y: 4 } },
  };
}

describe('adding nodes', () => {
  it('makes the first node of an empty graph the entry at the default spot', () => {
    const { graph: g, id } = addNode({ schemaVersion: 1, entry: '', nodes: [] }, catalogue, 'browser.fill', undefined, 'node_abcdef');
    expect(id).toMatch(/^node_.{6}$/);
    expect(g.entry).toBe(id);
    expect(g.nodes[0].version).toBe(2);
    expect(g.layout?.[id]).toEqual({ x: 180, y: 140 });
  });

  it.each([
    ['no inputs', [], 'assetId'],
    ['assetId taken by text', [{ key: 'assetId', label: 'x', type: 'string' as const, required: false }], 'assetId2'],
    ['an asset input present', [{ key: 'pic', label: 'x', type: 'asset' as const, required: true }], 'pic'],
  ])('binds upload nodes to an asset input (%s)', (_name, inputs, key) => {
    const first = addNode({ ...graph(), inputs }, catalogue, 'browser.upload', { x: 5, y: 6 }, 'u1').graph;
    const second = addNode(first, catalogue, 'browser.upload', undefined, 'u2').graph;
    expect(second.nodes.find((n) => n.id === 'u1')?.config.assetId).toBe(`$input.${key}`);
    expect(second.nodes.find((n) => n.id === 'u2')?.config.assetId).toBe(`$input.${key}`);
    expect(second.inputs?.filter((input) => input.type === 'asset')).toHaveLength(1);
    expect(second.layout?.u1).toEqual({ x: 5, y: 6 });
  });
});

describe('renaming', () => {
  it('trims, turns blanks into _ and rewires entry, exits and layout', () => {
    const renamed = renameNode(graph(), 'a', '  a b  ');
    expect(renamed?.entry).toBe('a_b');
    expect(renamed?.nodes[0]).toMatchObject({ id: 'a_b', next: { true: 'b', false: 'a_b' } });
    expect(renamed?.nodes[1].next.success).toBe('a_b');
    expect(Object.keys(renamed?.layout ?? {})).toEqual(['a_b', 'b']);
  });

  it.each([['b'], ['   ']])('reverts a rename to %j', (typed) => {
    expect(renameNode(graph(), 'a', typed)).toBeNull();
  });
});

describe('config edits', () => {
  it('changing click to fill keeps the shared keys and exits', () => {
    const changed = changeNodeType(graph(), catalogue, 'b', 'browser.fill');
    expect(changed.nodes[1]).toMatchObject({
      type: 'browser.fill',
      version: 2,
      config: { selector: '#x', value: '' },
      next: { success: 'a' },
    });
    expect(changed.nodes[1].config).not.toHaveProperty('extra');
    const toCondition = changeNodeType(graph(), catalogue, 'b', 'flow.condition');
    expect(toCondition.nodes[1].next).toEqual({});
  });

  it.each([
    ['target', { selector: '#x' }, 'selector'],
    ['selector', { target: {} }, 'target'],
    ['condition', { contains: 't' }, 'contains'],
    ['assetIds', { assetId: '$input.a' }, 'assetId'],
    ['value', { recordingIssue: '敏感输入未记录，请填写参数' }, 'recordingIssue'],
  ])('setting %s removes the key it rules out', (key, config, removed) => {
    const g = graph();
    g.nodes[1].config = config;
    const value = key === 'value' ? '$input.password' : 'v';
    expect(setConfigValue(g, 'b', key, value).nodes[1].config).not.toHaveProperty(removed);
  });

  it('deleting the entry passes it on and drops exits and layout', () => {
    const g = deleteNode(graph(), 'a');
    expect(g.entry).toBe('b');
    expect(g.nodes[0].next).toEqual({});
    expect(g.layout).toEqual({ b: { x: 3, y: 4 } });
    expect(deleteNode(g, 'b')).toBe(g);
  });
});

describe('completeness', () => {
  it('lists unconnected exits, missing locators and unreachable nodes, four at a time', () => {
    const g: AutomationGraph = {
      schemaVersion: 1,
      entry: 'c1',
      nodes: [
        { id: 'c1', type: 'flow.condition', version: 1, config: {}, next: {} },
        { id: 'c2', type: 'flow.condition', version: 1, config: {}, next: {} },
        { id: 'c3', type: 'flow.condition', version: 1, config: {}, next: { true: 'gone' } },
      ],
    };
    const messages = completenessMessages(g, catalogue);
    expect(messages.slice(0, 6)).toEqual([
      'c1 的 true 出口尚未连接',
      'c1 的 false 出口尚未连接',
      'c2 的 true 出口尚未连接',
      'c2 的 false 出口尚未连接',
      'c3 的 true 出口尚未连接',
      'c3 的 false 出口尚未连接',
    ]);
    expect(messages.slice(6)).toEqual(['c2 无法从入口到达', 'c3 无法从入口到达']);
    const summary = summariseCompleteness(messages);
    expect(summary).toMatchObject({ heading: '8 处待完善', more: '还有 4 处待完善' });
    expect(summary.shown).toHaveLength(4);
  });

  it('names a missing type, a blank selector, a blank required value and a bad entry', () => {
    const g: AutomationGraph = {
      schemaVersion: 1,
      entry: 'nope',
      nodes: [
        { id: 'f', type: 'browser.fill', version: 2, config: { selector: ' ', value: '' }, next: { success: 'f' } },
        { id: 'x', type: 'gone.type', version: 1, config: { recordingIssue: '未记录' }, next: {} },
      ],
    };
    expect(completenessMessages(g, catalogue)).toEqual([
      '请选择有效的入口节点',
      'f 缺少元素定位信息',
      'f 的填写内容尚未填写',
      'x：未记录',
      'x 的节点类型不可用',
      'f 无法从入口到达',
      'x 无法从入口到达',
    ]);
  });
});

describe('raw JSON', () => {
  it.each([
    ['{"schemaVersion":2,"entry":"a","nodes":[]}', '节点图格式错误'],
    ['{"schemaVersion":1,"entry":"a"}', '节点图格式错误'],
    ['[1]', '节点图格式错误'],
    ['{"schemaVersion":1,"entry":"a","nodes":[]}', '节点图格式错误：至少需要一个节点'],
    ['{"schemaVersion":1,"entry":"a","nodes":[null]}', '节点图格式错误：第 1 个节点不是对象'],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"flow.end","version":1,"config":{}}]}',
      '节点图格式错误：节点 a 的 next 需为对象',
    ],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"flow.end","version":1,"next":{}}]}',
      '节点图格式错误：节点 a 的 config 需为对象',
    ],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"flow.end","version":0,"config":{},"next":{}}]}',
      '节点图格式错误：节点 a 的 version 需为不小于 1 的整数',
    ],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"type":"flow.end","version":1,"config":{},"next":{}}]}',
      '节点图格式错误：第 1 个节点缺少节点标识 id',
    ],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"x","version":1,"config":{},"next":{"success":3}}]}',
      '节点图格式错误：节点 a 的出口 success 需指向节点标识文本',
    ],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"x","version":1,"config":{},"next":{}},{"id":"a","type":"x","version":1,"config":{},"next":{}}]}',
      '节点图格式错误：节点标识 a 重复',
    ],
    ['{"schemaVersion":1,"nodes":[{"id":"a","type":"x","version":1,"config":{},"next":{}}]}', '节点图格式错误：entry 需为入口节点的标识'],
    [
      '{"schemaVersion":1,"entry":"a","inputs":[{"key":"k"}],"nodes":[{"id":"a","type":"x","version":1,"config":{},"next":{}}]}',
      '节点图格式错误：第 1 个任务参数需有文本 key 和 label',
    ],
    [
      '{"schemaVersion":1,"entry":"a","layout":{"a":{"x":"1"}},"nodes":[{"id":"a","type":"x","version":1,"config":{},"next":{}}]}',
      '节点图格式错误：layout 中 a 的位置需有数字 x 和 y',
    ],
  ])('refuses %s', (text, error) => {
    expect(parseRawGraph(text)).toEqual({ ok: false, error });
  });
  it('accepts a version 1 graph and reports parse errors', () => {
    expect(parseRawGraph(JSON.stringify(graph()))).toEqual({ ok: true, graph: graph() });
    expect(parseRawGraph('{').ok).toBe(false);
  });
});

describe('what an edit shares', () => {
  const three = (): AutomationGraph => ({
    ...graph(),
    nodes: [...graph().nodes, { id: 'c', type: 'browser.click', version: 1, config: { selector: '#c' }, next: {} }],
    layout: { ...graph().layout, c: { x: 5, y: 6 } },
  });
  // Each edit with the nodes it changes; every other node stays the same object.
  it.each<[string, (g: AutomationGraph) => AutomationGraph, string[]]>([
    ['add', (g) => addNode(g, catalogue, 'browser.click', { x: 0, y: 0 }, 'n').graph, ['n']],
    ['rename', (g) => renameNode(g, 'b', 'bb') as AutomationGraph, ['a', 'bb']],
    ['change a type', (g) => changeNodeType(g, catalogue, 'b', 'browser.fill'), ['b']],
    ['set a config value', (g) => setConfigValue(g, 'c', 'selector', '#d'), ['c']],
    ['connect an exit', (g) => setExit(g, 'c', 'success', 'a'), ['c']],
    ['make the entry', (g) => setEntry(g, 'b'), []],
    ['move', (g) => moveNode(g, 'b', { x: 9, y: 9 }), []],
    ['delete', (g) => deleteNode(g, 'b'), ['a']],
    ['remove a connection', (g) => removeEdges(g, [{ source: 'a', sourceHandle: 'true' }]), ['a']],
  ])('%s changes only the nodes it edits and never its input', (_edit, edit, changed) => {
    const before = three();
    const edited = edit(before);
    expect(before).toEqual(three());
    const earlier = new Map(before.nodes.map((node) => [node.id, node]));
    const remade = edited.nodes.filter((node) => earlier.get(node.id) !== node).map((node) => node.id);
    expect(remade).toEqual(changed);
  });

  it('a graph received again keeps the held objects of the nodes alike', () => {
    const held = three();
    expect(keepUnchangedNodes(held, structuredClone(held))).toBe(held);
    const received = structuredClone(held);
    received.nodes[2].config.selector = '#e';
    const kept = keepUnchangedNodes(held, received);
    expect(kept.nodes.map((node, index) => node === held.nodes[index])).toEqual([true, true, false]);
    expect(kept).toEqual(received);
  });
});
