// The advisory list of what a graph still lacks; saving is never blocked by it.
import type { AutomationGraph } from '../../automation-engine';
import { exitTarget } from '../../automation-engine';
import type { Catalogue } from './catalogue';

const SHOWN_MESSAGES = 4;

function isBlank(value: unknown): boolean {
  return value === undefined || value === null || (typeof value === 'string' && value.trim() === '');
}

export function completenessMessages(graph: AutomationGraph, catalogue: Catalogue): string[] {
  const ids = new Set(graph.nodes.map((node) => node.id));
  const messages: string[] = [];
  if (!ids.has(graph.entry)) messages.push('请选择有效的入口节点');
  for (const node of graph.nodes) {
    const config = node.config ?? {};
    if (typeof config.recordingIssue === 'string' && config.recordingIssue !== '') {
      messages.push(`${node.id}：${config.recordingIssue}`);
    }
    const def = catalogue.exact(node.type, node.version);
    if (!def) {
      messages.push(`${node.id} 的节点类型不可用`);
    } else {
      for (const exit of def.edges) {
        const target = exitTarget(node.next, exit);
        if (target === null || !ids.has(target)) messages.push(`${node.id} 的 ${exit} 出口尚未连接`);
      }
      const condition = config.condition as { type?: unknown } | undefined;
      if (
        Object.hasOwn(def.configSchema.properties, 'selector') &&
        config.target === undefined &&
        !(node.type === 'browser.scroll' && !isBlank(config.direction)) &&
        condition?.type !== 'url' &&
        condition?.type !== 'navigation' &&
        isBlank(config.selector)
      ) {
        messages.push(`${node.id} 缺少元素定位信息`);
      }
    }
    const newest = catalogue.newestOf(node.type);
    if (newest) {
      for (const key of newest.configSchema.required ?? []) {
        const schema = newest.configSchema.properties[key];
        if (!schema?.title) continue;
        const value = config[key];
        const blankText = typeof value === 'string' && value.trim() === '' && schema.minLength !== undefined;
        if (value === undefined || blankText) messages.push(`${node.id} 的${schema.title}尚未填写`);
      }
    }
  }
  const reached = reachable(graph, ids);
  for (const node of graph.nodes) if (!reached.has(node.id)) messages.push(`${node.id} 无法从入口到达`);
  return messages;
}

/** The nodes reached from the entry by following exits; each node is looked up and followed once. */
function reachable(graph: AutomationGraph, ids: ReadonlySet<string>): Set<string> {
  const byId = new Map(graph.nodes.map((node) => [node.id, node]));
  const reached = new Set<string>();
  const pending = ids.has(graph.entry) ? [graph.entry] : [];
  while (pending.length > 0) {
    const id = pending.pop() as string;
    if (reached.has(id)) continue;
    reached.add(id);
    for (const target of Object.values(byId.get(id)?.next ?? {})) if (ids.has(target) && !reached.has(target)) pending.push(target);
  }
  return reached;
}

export interface CompletenessSummary {
  heading: string;
  shown: string[];
  more: string | null;
}

export function summariseCompleteness(messages: readonly string[]): CompletenessSummary {
  return {
    heading: messages.length === 0 ? '节点参数与连线已填写' : `${messages.length} 处待完善`,
    shown: messages.slice(0, SHOWN_MESSAGES),
    more: messages.length > SHOWN_MESSAGES ? `还有 ${messages.length - SHOWN_MESSAGES} 处待完善` : null,
  };
}
