// The graph editor's state and its flows. The graph itself is the host's: every
// edit hands a whole new graph to onChange. Kept here is view state only: the
// selected node and the id being typed for it, where nodes are being dragged
// and how large the canvas measured them, full screen, and the raw JSON panel.
import {
  useReactFlow,
  useStoreApi,
  type Connection,
  type Edge,
  type NodeChange,
  type NodeMouseHandler,
  type OnNodeDrag,
} from '@xyflow/react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent } from 'react';

import type { AutomationGraph, CanvasPosition, NodeTypeDefinition } from '../../automation-engine';
import { useFullscreen } from '../../ui/useFullscreen';
import { viewOf } from './canvasView';
import { CARD_SIZE, cardKeeper, edgeKeeper, takeSizes, type CanvasNode, type Size } from './canvasModel';
import { buildCatalogue } from './catalogue';
import { completenessMessages, summariseCompleteness } from './completeness';
import { freeSpot, inside, NODE_SIZE, wantedInView, type Rect } from './freeSpot';
import {
  addNode,
  addPoint,
  changeNodeType,
  deleteNode,
  gridPosition,
  moveNode,
  removeEdges,
  renameNode,
  setConfigValue,
  setEntry,
  setExit,
} from './graphEdits';
import { nodeChoiceLabel } from './nodeDisplay';
import { CARDS_PER_SLICE, useMountInSlices } from './useMountInSlices';
import { useRawGraphJson } from './useRawGraphJson';

/** The drag data type of a palette entry; its value is the node type. */
export const NODE_DRAG_TYPE = 'application/ostrelin-node';

export interface GraphEditorProps {
  graph: AutomationGraph;
  definitions: readonly NodeTypeDefinition[];
  onChange: (graph: AutomationGraph) => void;
}

/** Where the cards are on the canvas and how large (as measured, else as large as a card may well be), by node id. */
const cardBoxes = (nodes: readonly CanvasNode[], measured: Readonly<Record<string, Size>>) =>
  new Map<string, Rect>(nodes.map((node) => [node.id, { ...node.position, ...(measured[node.id] ?? NODE_SIZE) }]));

export function useGraphEditor({ graph, definitions, onChange }: GraphEditorProps) {
  const catalogue = useMemo(() => buildCatalogue(definitions), [definitions]);
  const [selected, setSelected] = useState<string | null>(null);
  const fullscreen = useFullscreen();
  const flow = useReactFlow();
  const store = useStoreApi();
  const raw = useRawGraphJson(graph, onChange);

  const [dragged, setDragged] = useState<Record<string, CanvasPosition>>({});
  // The sizes the canvas measured. Every card keeps its size, so that the
  // overview map draws it and the canvas never measures it again when it
  // comes back into view.
  const [measured, setMeasured] = useState<Record<string, Size>>({});
  const [keepCards] = useState(cardKeeper);
  const [keepEdges] = useState(edgeKeeper);
  const mounting = useMountInSlices(graph.nodes.length);
  const nodes = useMemo<CanvasNode[]>(
    () => keepCards(graph, catalogue, { count: mounting.shown, selected, dragged, measured }),
    [keepCards, graph, catalogue, mounting.shown, selected, dragged, measured],
  );
  // A move changes no node: the connections stay as they are. The canvas
  // builds its table of connections anew whenever it is handed another list:
  // while a large graph's cards come in slices, it is handed those among the
  // first slice's cards once, and every connection with the last slice.
  const allEdges = useMemo<Edge[]>(() => keepEdges(graph.nodes), [keepEdges, graph.nodes]);
  const edges = useMemo(() => {
    if (mounting.complete) return allEdges;
    const first = new Set(graph.nodes.slice(0, CARDS_PER_SLICE).map((node) => node.id));
    return allEdges.filter((edge) => first.has(edge.source) && first.has(edge.target));
  }, [mounting.complete, allEdges, graph.nodes]);

  // The canvas's handlers read the graph of the latest render: they stay the
  // same functions, so the canvas need not take in new ones at every edit.
  const latest = useRef({ graph, onChange });
  useLayoutEffect(() => {
    latest.current = { graph, onChange };
  });

  // A dropped node goes where it was dropped: the person chose the place. One
  // added with a click goes to the next add point when a node there is in
  // view, else to the middle of the view, unless that covers another node or
  // a connection; then to the nearest free spot. The view moves to show it
  // when that spot lies out of view.
  const add = (type: string, dropPoint?: CanvasPosition) => {
    const state = store.getState();
    const view = state.width > 0 && state.height > 0 ? viewOf(state) : null;
    const wanted = view === null ? addPoint(graph.nodes.length) : wantedInView(addPoint(graph.nodes.length), view);
    const spot = dropPoint ?? freeSpot(wanted, cardBoxes(nodes, measured), edges);
    const added = addNode(graph, catalogue, type, spot);
    onChange(added.graph);
    setSelected(added.id);
    if (dropPoint === undefined && view !== null && !inside({ ...spot, ...NODE_SIZE }, view)) {
      void flow.setCenter(spot.x + NODE_SIZE.width / 2, spot.y + NODE_SIZE.height / 2, { zoom: state.transform[2] });
    }
  };

  /** The canvas accepts a palette entry dragged over it. */
  const dragOver = (event: DragEvent) => {
    if (event.dataTransfer.types.includes(NODE_DRAG_TYPE)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
    }
  };
  const drop = (event: DragEvent) => {
    const type = event.dataTransfer.getData(NODE_DRAG_TYPE);
    if (!type) return;
    event.preventDefault();
    add(type, flow.screenToFlowPosition({ x: event.clientX, y: event.clientY }));
  };

  // The canvas's events: a drag moves a node on screen until it ends, then its
  // place is written into the graph; a drawn connection sets that exit; deleted
  // connections remove their exits.
  const canvas = useMemo(
    () => ({
      onNodeClick: ((_, node) => setSelected(node.id)) satisfies NodeMouseHandler<CanvasNode>,
      onPaneClick: () => setSelected(null),
      // The canvas reports the sizes of all the cards it measured at once: they
      // are taken in together, one copy of the table for the whole report.
      onNodesChange: (changes: NodeChange<CanvasNode>[]) => {
        const positions: Record<string, CanvasPosition> = {};
        const sizes: Record<string, Size> = {};
        for (const change of changes) {
          if (change.type === 'position' && change.position) positions[change.id] = change.position;
          else if (change.type === 'dimensions' && change.dimensions) sizes[change.id] = change.dimensions;
        }
        if (Object.keys(positions).length > 0) setDragged((old) => ({ ...old, ...positions }));
        if (Object.keys(sizes).length > 0) setMeasured((old) => takeSizes(old, sizes));
      },
      onNodeDragStop: ((_, node) => {
        setDragged((old) => {
          const rest = { ...old };
          delete rest[node.id];
          return rest;
        });
        const { graph: current, onChange: change } = latest.current;
        change(moveNode(current, node.id, node.position));
      }) satisfies OnNodeDrag<CanvasNode>,
      onConnect: (connection: Connection) => {
        const { graph: current, onChange: change } = latest.current;
        if (connection.sourceHandle) change(setExit(current, connection.source, connection.sourceHandle, connection.target));
      },
      onEdgesDelete: (deleted: Edge[]) => {
        const { graph: current, onChange: change } = latest.current;
        change(removeEdges(current, deleted));
      },
    }),
    [],
  );

  /** Where the whole graph lies, its cards still to come too (null when it has no node). */
  const graphBounds = useCallback((): Rect | null => {
    if (graph.nodes.length === 0) return null;
    let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
    graph.nodes.forEach((node, index) => {
      const { x, y } = graph.layout?.[node.id] ?? gridPosition(index);
      const { width, height } = measured[node.id] ?? CARD_SIZE;
      [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x + width), Math.max(bottom, y + height)];
    });
    return { x: left, y: top, width: right - left, height: bottom - top };
  }, [graph, measured]);

  const completeness = useMemo(() => summariseCompleteness(completenessMessages(graph, catalogue)), [graph, catalogue]);

  // The inspector: the selected node, its definition, and the edits made there.
  const node = graph.nodes.find((candidate) => candidate.id === selected);
  const definition = node ? (catalogue.exact(node.type, node.version) ?? catalogue.newestOf(node.type)) : undefined;
  const nodeChoices = useMemo(
    () => graph.nodes.map((candidate) => ({ value: candidate.id, label: nodeChoiceLabel(candidate, catalogue) })),
    [graph.nodes, catalogue],
  );
  // The exit choosers: no target, then every node.
  const targetChoices = useMemo(() => [{ value: '', label: '尚未连接' }, ...nodeChoices], [nodeChoices]);
  const [typedId, setTypedId] = useState(node?.id ?? '');
  useEffect(() => setTypedId(node?.id ?? ''), [node?.id]);
  const editNode = (edit: (id: string) => AutomationGraph) => {
    if (node) onChange(edit(node.id));
  };

  const inspector = {
    node,
    definition,
    nodeChoices,
    targetChoices,
    typedId,
    typeId: setTypedId,
    /** On leaving the id field: the typed id replaces the old one everywhere, or the field shows the old one again. */
    commitId: () => {
      if (!node) return;
      const renamed = renameNode(graph, node.id, typedId);
      if (renamed === null || renamed === graph) {
        setTypedId(node.id);
        return;
      }
      const newId = renamed.nodes[graph.nodes.indexOf(node)].id;
      onChange(renamed);
      setSelected(newId);
    },
    changeType: (type: string) => editNode((id) => changeNodeType(graph, catalogue, id, type)),
    setConfig: (key: string, value: unknown) => editNode((id) => setConfigValue(graph, id, key, value)),
    setExit: (exit: string, target: string | null) => editNode((id) => setExit(graph, id, exit, target)),
    makeEntry: () => editNode((id) => setEntry(graph, id)),
    remove: () => {
      if (!node) return;
      onChange(deleteNode(graph, node.id));
      setSelected(null);
    },
  };

  return {
    graph,
    catalogue,
    /** Every card is on the canvas (a large graph's come in slices). */
    mounted: mounting.complete,
    graphBounds,
    select: setSelected,
    selected,
    fullscreen,
    nodes,
    edges,
    add,
    dragOver,
    drop,
    canvas,
    completeness,
    inspector,
    raw,
  };
}

export type GraphEditorState = ReturnType<typeof useGraphEditor>;
export type InspectorState = GraphEditorState['inspector'];
