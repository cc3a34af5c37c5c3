// The shape of an `AutomationGraph` as the model defines it, checked before a
// graph typed by the user (the raw-JSON panel) replaces the edited one. The
// answer names the first thing that is wrong, in the user's words.
import type { AutomationGraph } from './graphTypes';

export const GRAPH_FORMAT_ERROR = '节点图格式错误';

const INPUT_TYPES = new Set(['string', 'number', 'boolean', 'asset']);

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isNumber = (value: unknown) => typeof value === 'number' && Number.isFinite(value);

function nodeProblem(node: unknown, place: string): string | null {
  if (!isObject(node)) return `${place}不是对象`;
  if (!isText(node.id) || node.id === '') return `${place}缺少节点标识 id`;
  const named = `节点 ${node.id} `;
  if (!isText(node.type) || node.type === '') return `${named}缺少节点类型 type`;
  if (!Number.isInteger(node.version) || (node.version as number) < 1) return `${named}的 version 需为不小于 1 的整数`;
  if (!isObject(node.config)) return `${named}的 config 需为对象`;
  if (!isObject(node.next)) return `${named}的 next 需为对象`;
  for (const [exit, target] of Object.entries(node.next)) {
    if (!isText(target)) return `${named}的出口 ${exit} 需指向节点标识文本`;
  }
  return null;
}

function inputsProblem(inputs: unknown): string | null {
  if (inputs === undefined) return null;
  if (!Array.isArray(inputs)) return 'inputs 需为列表';
  for (const [index, input] of inputs.entries()) {
    const place = `第 ${index + 1} 个任务参数`;
    if (!isObject(input) || !isText(input.key) || !isText(input.label)) return `${place}需有文本 key 和 label`;
    if (!INPUT_TYPES.has(input.type as string)) return `${place}的 type 需为 string、number、boolean 或 asset`;
    if (input.required !== undefined && typeof input.required !== 'boolean') return `${place}的 required 需为是或否`;
  }
  return null;
}

function layoutProblem(layout: unknown): string | null {
  if (layout === undefined) return null;
  if (!isObject(layout)) return 'layout 需为对象';
  for (const [id, position] of Object.entries(layout)) {
    if (!isObject(position) || !isNumber(position.x) || !isNumber(position.y)) return `layout 中 ${id} 的位置需有数字 x 和 y`;
  }
  return null;
}

/** What keeps `value` from being a graph, or null when it is one. */
export function graphShapeProblem(value: unknown): string | null {
  if (!isObject(value) || !Array.isArray(value.nodes) || value.schemaVersion !== 1) return GRAPH_FORMAT_ERROR;
  const detail = ((): string | null => {
    const nodes = value.nodes as unknown[];
    if (nodes.length === 0) return '至少需要一个节点';
    const ids = new Set<string>();
    for (const [index, node] of nodes.entries()) {
      const problem = nodeProblem(node, `第 ${index + 1} 个节点`);
      if (problem) return problem;
      const id = (node as { id: string }).id;
      if (ids.has(id)) return `节点标识 ${id} 重复`;
      ids.add(id);
    }
    if (!isText(value.entry)) return 'entry 需为入口节点的标识';
    return inputsProblem(value.inputs) ?? layoutProblem(value.layout);
  })();
  return detail === null ? null : `${GRAPH_FORMAT_ERROR}：${detail}`;
}

/** `value` as a graph when it has the shape of one. */
export function asGraph(value: unknown): AutomationGraph | null {
  return graphShapeProblem(value) === null ? (value as AutomationGraph) : null;
}
