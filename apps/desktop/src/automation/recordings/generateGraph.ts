// Turns recorded actions into a graph: one node per action in recorded order,
// chained by "success" and closed by a flow.end, laid out four to a row.
import type { AutomationGraph, AutomationNode, CanvasPosition } from '../../automation-engine';
import type { RecordingEvent } from './recordingRecords';

export const SUPPORTED_ACTIONS: ReadonlySet<string> = new Set(['navigate', 'click', 'fill', 'select', 'pressKey', 'check']);
export const NEEDS_ADJUSTMENT = '此操作需要手动调整';
export const END_NODE_ID = 'end';

const COPIED_MEMBERS = ['values', 'checked', 'button'] as const;

const isText = (value: unknown): value is string => typeof value === 'string';

/** Where the i-th node (from 0) of a generated graph sits. */
export function recordedPosition(index: number): CanvasPosition {
  return { x: 80 + (index % 4) * 290, y: 100 + Math.floor(index / 4) * 160 };
}

function nodeConfig(event: RecordingEvent, action: string, supported: boolean): Record<string, unknown> {
  const target = event.target && typeof event.target === 'object' ? event.target : undefined;
  const selector = isText(target?.selector) ? target.selector : '';
  let config: Record<string, unknown>;
  if (action === 'navigate') {
    config = { url: event.url };
  } else {
    config = { selector };
    if (event.value !== undefined) config.value = event.value;
    if (event.key !== undefined) config.key = event.key;
    if (Array.isArray(target?.path) && target.path.length > 0) {
      delete config.selector;
      config.target = { selector, path: target.path };
    }
    for (const member of COPIED_MEMBERS) if (event[member] !== undefined) config[member] = event[member];
  }
  config.recordingLabel = isText(target?.name) && target.name !== '' ? target.name : action;
  config.recordingCandidates = Array.isArray(target?.candidates) ? target.candidates : [];
  config.requireUnique = true;
  if (isText(event.issue) && event.issue !== '') {
    config.recordingIssue = event.issue;
  } else if (!supported || (action !== 'navigate' && selector.trim() === '')) {
    config.recordingIssue = NEEDS_ADJUSTMENT;
  }
  return config;
}

function recordedNode(event: RecordingEvent, index: number): AutomationNode {
  const action = isText(event.action) ? event.action : '';
  const supported = SUPPORTED_ACTIONS.has(action);
  return {
    id: `recorded_${index + 1}`,
    type: supported ? `browser.${action}` : 'human.takeover',
    version: 1,
    config: nodeConfig(event, action, supported),
    next: {},
  };
}

/** The graph of a recording's events. */
export function generateRecordingGraph(events: readonly RecordingEvent[]): AutomationGraph {
  const nodes: AutomationNode[] = events.map((event, index) => recordedNode(event ?? {}, index));
  nodes.push({ id: END_NODE_ID, type: 'flow.end', version: 1, config: {}, next: {} });
  for (let index = 0; index + 1 < nodes.length; index += 1) nodes[index].next = { success: nodes[index + 1].id };
  const layout: Record<string, CanvasPosition> = {};
  nodes.forEach((node, index) => {
    layout[node.id] = recordedPosition(index);
  });
  return { schemaVersion: 1, entry: nodes[0].id, inputs: [], nodes, layout };
}
