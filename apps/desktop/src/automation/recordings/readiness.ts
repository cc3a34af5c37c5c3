// Whether a recording's graph may become a script: the first rule that fails
// names what to repair; null when every rule holds.
import { exitTarget, GRAPH_LIMITS, INPUT_KEY_PATTERN, type AutomationGraph, type AutomationNode } from '../../automation-engine';

export const READINESS_MESSAGES = {
  blankName: '请填写录制名称',
  tooManyNodes: '脚本最多包含 200 个节点，请删减或拆分录制步骤',
  noSteps: '录制没有可执行步骤',
  markedIssues: '请处理标记的操作，或删除不需要的步骤',
  invalidUrl: '请填写有效的页面网址',
  missingTarget: '请为操作或结果验证选择目标元素',
  invalidParameter: '参数名称需以文字或下划线开头，只能包含文字、数字、下划线和连字符',
  incomplete: '请确保流程连接完整',
} as const;

const URL_TYPES = new Set(['browser.navigate', 'browser.openTab']);
const ELEMENT_TYPES = new Set([
  'browser.click',
  'browser.fill',
  'browser.pressKey',
  'browser.select',
  'browser.wait',
  'browser.verify',
  'browser.read',
  'browser.upload',
]);
const INPUT_PREFIX = '$input.';

/** The node's recorded issue, when it carries one. */
export function recordingIssue(node: AutomationNode): string | null {
  const issue = node.config?.recordingIssue;
  return typeof issue === 'string' && issue !== '' ? issue : null;
}

function isWebAddress(value: unknown): boolean {
  if (typeof value !== 'string') return false;
  try {
    const { protocol } = new URL(value);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

function hasTarget(config: Record<string, unknown>): boolean {
  if (config.target !== undefined && config.target !== null) return true;
  return typeof config.selector === 'string' && config.selector.trim() !== '';
}

/** Whether every "$input." text in the value, at any depth, goes on with a parameter name. */
function inputReferencesValid(value: unknown): boolean {
  if (typeof value === 'string') {
    if (!value.startsWith(INPUT_PREFIX)) return true;
    return INPUT_KEY_PATTERN.test(value.slice(INPUT_PREFIX.length).split('.')[0]);
  }
  if (Array.isArray(value)) return value.every(inputReferencesValid);
  if (typeof value === 'object' && value !== null) return Object.values(value).every(inputReferencesValid);
  return true;
}

function nodeProblem(node: AutomationNode): string | null {
  const config = node.config ?? {};
  if (URL_TYPES.has(node.type) && !isWebAddress(config.url)) return READINESS_MESSAGES.invalidUrl;
  if (ELEMENT_TYPES.has(node.type) && !hasTarget(config)) return READINESS_MESSAGES.missingTarget;
  if (!inputReferencesValid(config)) return READINESS_MESSAGES.invalidParameter;
  return null;
}

/**
 * Whether every path from the entry ends. A walk may come back to a node it
 * has passed (a loop), may stop at a flow.end, and must not reach a missing
 * node or a node without exits. That holds exactly when every node reachable
 * from the entry, without passing through a flow.end, exists and is a
 * flow.end or has a connected exit, so the reachable nodes are checked once.
 */
function pathsEnd(graph: AutomationGraph): boolean {
  const byId = new Map(graph.nodes.map((node) => [node.id, node]));
  const seen = new Set<string>([graph.entry]);
  const pending = [graph.entry];
  while (pending.length > 0) {
    const node = byId.get(pending.pop() as string);
    if (!node) return false;
    if (node.type === 'flow.end') continue;
    const targets = Object.keys(node.next ?? {})
      .map((exit) => exitTarget(node.next, exit))
      .filter((target): target is string => target !== null);
    if (targets.length === 0) return false;
    for (const target of targets) {
      if (!seen.has(target)) {
        seen.add(target);
        pending.push(target);
      }
    }
  }
  return true;
}

/** The first failing rule's message for this name and graph, or null when ready. */
export function readinessProblem(name: string, graph: AutomationGraph): string | null {
  if (name.trim() === '') return READINESS_MESSAGES.blankName;
  const nodes = graph.nodes ?? [];
  if (nodes.length > GRAPH_LIMITS.maxNodes) return READINESS_MESSAGES.tooManyNodes;
  if (nodes.length <= 1) return READINESS_MESSAGES.noSteps;
  if (nodes.some((node) => recordingIssue(node) !== null)) return READINESS_MESSAGES.markedIssues;
  for (const node of nodes) {
    const problem = nodeProblem(node);
    if (problem) return problem;
  }
  return pathsEnd(graph) ? null : READINESS_MESSAGES.incomplete;
}
