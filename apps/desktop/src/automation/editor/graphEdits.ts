// The editor's edits of a graph. Each returns a whole new graph; the input is
// never changed. The new graph shares every node, input and position the edit
// left alone with the old one, so an edit costs what it changes, and whoever
// draws or compares the graph can tell the changed nodes by their objects.
import type { AutomationGraph, AutomationNode, CanvasPosition, GraphInput } from '../../automation-engine';
import { INPUT_KEY_PATTERN, graphShapeProblem } from '../../automation-engine';
import type { Catalogue } from './catalogue';

export const SENSITIVE_INPUT_ISSUE = '敏感输入未记录，请填写参数';

function clone<T>(value: T): T {
  return structuredClone(value);
}

/** The default position of the node at index i when the layout has none. */
export function gridPosition(index: number): CanvasPosition {
  return { x: 100 + (index % 4) * 270, y: 100 + Math.floor(index / 4) * 190 };
}

/** Where a node added without a drop point goes, with n nodes in the graph. */
export function addPoint(n: number): CanvasPosition {
  return { x: 180 + n * 24, y: 140 + n * 24 };
}

export function newNodeId(uuid: string = crypto.randomUUID()): string {
  return 'node_' + uuid.slice(0, 6);
}

/** The asset parameter an upload node binds to, adding one when the graph has none. */
function bindAssetInput(inputs: GraphInput[]): { inputs: GraphInput[]; key: string } {
  const existing = inputs.find((input) => input.type === 'asset');
  if (existing) return { inputs, key: existing.key };
  const used = new Set(inputs.map((input) => input.key));
  let key = 'assetId';
  for (let n = 2; used.has(key); n++) key = `assetId${n}`;
  return { inputs: [...inputs, { key, label: '上传素材', type: 'asset', required: true }], key };
}

export interface AddedNode {
  graph: AutomationGraph;
  id: string;
}

export function addNode(
  graph: AutomationGraph,
  catalogue: Catalogue,
  type: string,
  dropPoint?: CanvasPosition,
  id: string = newNodeId(),
): AddedNode {
  const def = catalogue.newestOf(type);
  const n = graph.nodes.length;
  const node: AutomationNode = {
    id,
    type,
    version: def?.version ?? 1,
    config: clone(def?.defaultConfig ?? {}),
    next: {},
  };
  const next: AutomationGraph = {
    ...graph,
    nodes: [...graph.nodes, node],
    layout: { ...(graph.layout ?? {}), [id]: dropPoint ?? addPoint(n) },
  };
  if (type === 'browser.upload') {
    const bound = bindAssetInput(graph.inputs ?? []);
    next.inputs = bound.inputs;
    node.config.assetId = '$input.' + bound.key;
  }
  if (n === 0) next.entry = id;
  return { graph: next, id };
}

/** The id a typed text becomes: trimmed, every whitespace character "_". */
export function normaliseNodeId(text: string): string {
  return text.trim().replace(/\s/g, '_');
}

/** Renames a node everywhere; null when the new id is empty or taken (the field reverts). */
export function renameNode(graph: AutomationGraph, oldId: string, typed: string): AutomationGraph | null {
  const newId = normaliseNodeId(typed);
  if (newId === oldId) return graph;
  if (newId === '' || graph.nodes.some((node) => node.id === newId)) return null;
  const next: AutomationGraph = {
    ...graph,
    entry: graph.entry === oldId ? newId : graph.entry,
    nodes: graph.nodes.map((node) => {
      const targetsOld = Object.values(node.next).includes(oldId);
      if (node.id !== oldId && !targetsOld) return node;
      const renamed = { ...node, id: node.id === oldId ? newId : node.id };
      if (targetsOld) renamed.next = Object.fromEntries(Object.entries(node.next).map(([exit, to]) => [exit, to === oldId ? newId : to]));
      return renamed;
    }),
  };
  if (graph.layout && Object.hasOwn(graph.layout, oldId)) {
    next.layout = Object.fromEntries(Object.entries(graph.layout).map(([key, pos]) => [key === oldId ? newId : key, pos]));
  }
  return next;
}

/** The graph with one node replaced by an edited copy of it; every other node is kept as it is. */
function updateNode(graph: AutomationGraph, id: string, edit: (node: AutomationNode) => void): AutomationGraph {
  return {
    ...graph,
    nodes: graph.nodes.map((node) => {
      if (node.id !== id) return node;
      const copy = clone(node);
      edit(copy);
      return copy;
    }),
  };
}

export function changeNodeType(graph: AutomationGraph, catalogue: Catalogue, id: string, type: string): AutomationGraph {
  const def = catalogue.newestOf(type);
  return updateNode(graph, id, (node) => {
    const defaults = clone(def?.defaultConfig ?? {});
    for (const key of Object.keys(defaults)) if (Object.hasOwn(node.config, key)) defaults[key] = node.config[key];
    const exits = new Set(def?.edges ?? []);
    node.type = type;
    node.version = def?.version ?? node.version;
    node.config = defaults;
    node.next = Object.fromEntries(Object.entries(node.next).filter(([exit]) => exits.has(exit)));
  });
}

/** Keys that rule each other out: setting the first removes the second. */
const EXCLUSIVE_KEYS: ReadonlyArray<readonly [string, string]> = [
  ['target', 'selector'],
  ['selector', 'target'],
  ['condition', 'contains'],
  ['assetIds', 'assetId'],
];

/** Sets (or, with undefined, removes) one config key of a node. */
export function setConfigValue(graph: AutomationGraph, id: string, key: string, value: unknown): AutomationGraph {
  return updateNode(graph, id, (node) => {
    if (value === undefined) {
      delete node.config[key];
      return;
    }
    node.config[key] = value;
    for (const [set, removed] of EXCLUSIVE_KEYS) if (set === key) delete node.config[removed];
    if (
      key === 'value' &&
      typeof value === 'string' &&
      value.startsWith('$input.') &&
      INPUT_KEY_PATTERN.test(value.slice('$input.'.length)) &&
      node.config.recordingIssue === SENSITIVE_INPUT_ISSUE
    ) {
      delete node.config.recordingIssue;
    }
  });
}

/** Points one exit at a node, or disconnects it with null. */
export function setExit(graph: AutomationGraph, id: string, exit: string, target: string | null): AutomationGraph {
  return updateNode(graph, id, (node) => {
    if (target === null) delete node.next[exit];
    else node.next[exit] = target;
  });
}

export function setEntry(graph: AutomationGraph, id: string): AutomationGraph {
  return { ...graph, entry: id };
}

export function moveNode(graph: AutomationGraph, id: string, position: CanvasPosition): AutomationGraph {
  return { ...graph, layout: { ...(graph.layout ?? {}), [id]: { x: position.x, y: position.y } } };
}

/** Removes a node, every exit targeting it and its layout; a removed entry passes to the first node left. */
export function deleteNode(graph: AutomationGraph, id: string): AutomationGraph {
  if (graph.nodes.length <= 1) return graph;
  const next: AutomationGraph = {
    ...graph,
    nodes: graph.nodes
      .filter((node) => node.id !== id)
      .map((node) =>
        Object.values(node.next).includes(id)
          ? { ...node, next: Object.fromEntries(Object.entries(node.next).filter(([, target]) => target !== id)) }
          : node,
      ),
  };
  if (graph.layout) {
    const { [id]: _removed, ...layout } = graph.layout;
    next.layout = layout;
  }
  if (next.entry === id) next.entry = next.nodes[0]?.id ?? '';
  return next;
}

/** Canvas edge ids: <source>:<exit>:<target>. */
export function edgeId(source: string, exit: string, target: string): string {
  return `${source}:${exit}:${target}`;
}

/** Removes the exits of the edges the canvas deleted. */
export function removeEdges(
  graph: AutomationGraph,
  edges: ReadonlyArray<{ source: string; sourceHandle?: string | null }>,
): AutomationGraph {
  let next = graph;
  for (const edge of edges) if (edge.sourceHandle) next = setExit(next, edge.source, edge.sourceHandle, null);
  return next;
}

export type RawGraphResult = { ok: true; graph: AutomationGraph } | { ok: false; error: string };

/** Reads the raw JSON panel's text: a whole graph of the model's shape, else what is wrong with it. */
export function parseRawGraph(text: string): RawGraphResult {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  const problem = graphShapeProblem(value);
  return problem === null ? { ok: true, graph: value as AutomationGraph } : { ok: false, error: problem };
}
