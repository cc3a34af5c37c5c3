// The graph editor: canvas, node palette, node inspector, completeness list,
// raw JSON and full screen. Controlled: every edit hands a whole new graph to
// onChange; only view state is kept here.
import {
  Background,
  BackgroundVariant,
  Controls,
  Handle,
  MiniMap,
  Position,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  useUpdateNodeInternals,
  type Edge,
  type Node,
  type NodeProps,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import './graphEditor.css';
import { useEffect, useMemo, useState, type DragEvent } from 'react';
import type { AutomationGraph, NodeTypeDefinition, ExitName } from '../../automation-engine';
import { EXIT_CANVAS_LABELS, EXIT_FORM_LABELS, effectLabels, exitTarget } from '../../automation-engine';
import { useFullscreen } from '../../ui/useFullscreen';
import { buildCatalogue, type Catalogue } from './catalogue';
import { completenessMessages, summariseCompleteness } from './completeness';
import { freeSpot, NODE_SIZE } from './freeSpot';
import {
  addNode,
  addPoint,
  changeNodeType,
  deleteNode,
  edgeId,
  gridPosition,
  moveNode,
  parseRawGraph,
  removeEdges,
  renameNode,
  setConfigValue,
  setEntry,
  setExit,
} from './graphEdits';
import { nodeChoiceLabel, shownNodeLabel } from './nodeDisplay';
import { SchemaField } from './SchemaField';
import { Select } from '../../ui/Select';

export const NODE_DRAG_TYPE = 'application/ostrelin-node';

/** Fit with a margin, but never zoom a small graph beyond its natural size. */
const FIT_VIEW = { padding: 0.2, maxZoom: 1 };

export interface GraphEditorProps {
  graph: AutomationGraph;
  definitions: readonly NodeTypeDefinition[];
  onChange: (graph: AutomationGraph) => void;
}

interface CanvasNodeData extends Record<string, unknown> {
  label: string;
  typeLine: string;
  effect: string;
  entry: boolean;
  exits: string[];
}

function CanvasNode({ id, data, selected }: NodeProps<Node<CanvasNodeData>>) {
  // The canvas measures a node's handles once; when its exits change (the
  // catalogue arrived, the type changed) it must measure again, or the
  // connections from the new handles are never drawn.
  const updateNodeInternals = useUpdateNodeInternals();
  const exitKey = data.exits.join(' ');
  useEffect(() => updateNodeInternals(id), [id, exitKey, updateNodeInternals]);
  return (
    <div className={'graph-node' + (selected ? ' graph-node-selected' : '')}>
      <Handle type="target" position={Position.Left} />
      <div className="graph-node-label">
        <span className="graph-node-name">{data.label}</span>
        {data.entry && <span className="graph-node-entry">入口</span>}
      </div>
      <div className="graph-node-type">{data.typeLine}</div>
      <div className="graph-node-effect">{data.effect}</div>
      {data.exits.map((exit, index) => (
        <Handle
          key={exit}
          id={exit}
          type="source"
          position={Position.Right}
          style={{ top: `${((index + 1) / (data.exits.length + 1)) * 100}%` }}
          title={EXIT_FORM_LABELS[exit as ExitName] ?? exit}
        />
      ))}
    </div>
  );
}

const NODE_TYPES = { automation: CanvasNode };

/** The exits a node's card offers: its type's, then any other it is connected by. */
function nodeExits(typeExits: readonly string[], next: AutomationGraph['nodes'][number]['next']): string[] {
  const connected = Object.keys(next).filter((exit) => exitTarget(next, exit) !== null && !typeExits.includes(exit));
  return [...typeExits, ...connected];
}

function Palette({ catalogue, onAdd }: { catalogue: Catalogue; onAdd: (type: string) => void }) {
  return (
    <aside className="graph-palette" aria-label="节点库">
      <h3>节点库</h3>
      <p className="graph-hint">拖到画布上</p>
      {catalogue.newest.map((def) => (
        <button
          key={def.type}
          type="button"
          className="graph-palette-item"
          title={def.type}
          draggable
          onClick={() => onAdd(def.type)}
          onDragStart={(event) => {
            event.dataTransfer.setData(NODE_DRAG_TYPE, def.type);
            event.dataTransfer.effectAllowed = 'move';
          }}
        >
          <span>{catalogue.label(def.type)}</span>
          <small>{effectLabels(def.effect).palette}</small>
        </button>
      ))}
    </aside>
  );
}

function Inspector({
  graph,
  catalogue,
  selected,
  onSelect,
  onChange,
}: {
  graph: AutomationGraph;
  catalogue: Catalogue;
  selected: string | null;
  onSelect: (id: string | null) => void;
  onChange: (graph: AutomationGraph) => void;
}) {
  const node = graph.nodes.find((candidate) => candidate.id === selected);
  const [typedId, setTypedId] = useState(node?.id ?? '');
  useEffect(() => setTypedId(node?.id ?? ''), [node?.id]);
  const def = node ? (catalogue.exact(node.type, node.version) ?? catalogue.newestOf(node.type)) : undefined;
  const choices = graph.nodes.map((candidate) => ({ id: candidate.id, label: nodeChoiceLabel(candidate, catalogue) }));
  return (
    <aside className="graph-inspector" aria-label="节点配置">
      <h3>节点配置</h3>
      <p className="graph-hint">选择节点后调整参数与连接</p>
      <div className="graph-field">
        <Select
          label="选择节点"
          searchable
          placeholder="选择要编辑的节点"
          value={selected}
          options={choices.map((choice) => ({ value: choice.id, label: choice.label }))}
          onChange={(id) => onSelect(id)}
        />
      </div>
      {!node && <p className="graph-hint">选择节点后可填写参数；从节点右侧出口拖到下一节点左侧入口，形成执行路径。</p>}
      {node && (
        <div key={node.id} className="graph-inspector-body">
          {typeof node.config.recordingIssue === 'string' && node.config.recordingIssue !== '' && (
            <p className="graph-notice" role="note">
              {node.config.recordingIssue}
            </p>
          )}
          <label className="graph-field">
            <span>节点标识</span>
            <input
              value={typedId}
              onChange={(event) => setTypedId(event.target.value)}
              onBlur={() => {
                const renamed = renameNode(graph, node.id, typedId);
                if (renamed === null || renamed === graph) {
                  setTypedId(node.id);
                  return;
                }
                const newId = renamed.nodes[graph.nodes.indexOf(node)].id;
                onChange(renamed);
                onSelect(newId);
              }}
            />
          </label>
          <div className="graph-field">
            <Select
              label="节点类型"
              searchable
              value={node.type}
              options={[
                ...(catalogue.newestOf(node.type) ? [] : [{ value: node.type, label: node.type }]),
                ...catalogue.newest.map((candidate) => ({ value: candidate.type, label: catalogue.label(candidate.type) })),
              ]}
              onChange={(type) => onChange(changeNodeType(graph, catalogue, node.id, type))}
            />
          </div>
          {def &&
            Object.entries(def.configSchema.properties)
              .filter(([, schema]) => schema.title)
              .map(([key, schema]) => (
                <SchemaField
                  key={key}
                  schema={schema}
                  value={node.config[key]}
                  optional={!(def.configSchema.required ?? []).includes(key)}
                  onChange={(value) => onChange(setConfigValue(graph, node.id, key, value))}
                />
              ))}
          {(def?.edges ?? []).map((exit) => (
            <div className="graph-field" key={exit}>
              <Select
                label={EXIT_FORM_LABELS[exit as ExitName] ?? exit}
                value={exitTarget(node.next, exit) ?? ''}
                options={[{ value: '', label: '尚未连接' }, ...choices.map((choice) => ({ value: choice.id, label: choice.label }))]}
                onChange={(target) => onChange(setExit(graph, node.id, exit, target || null))}
              />
            </div>
          ))}
          <div className="graph-actions">
            <button
              type="button"
              className="btn btn-sm"
              disabled={graph.entry === node.id}
              onClick={() => onChange(setEntry(graph, node.id))}
            >
              设为入口节点
            </button>
            <button
              type="button"
              className="btn btn-sm graph-danger"
              disabled={graph.nodes.length <= 1}
              onClick={() => {
                onChange(deleteNode(graph, node.id));
                onSelect(null);
              }}
            >
              删除节点
            </button>
          </div>
        </div>
      )}
    </aside>
  );
}

const graphText = (graph: AutomationGraph) => JSON.stringify(graph, null, 2);

function RawJson({ graph, onChange }: { graph: AutomationGraph; onChange: (graph: AutomationGraph) => void }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  // The text last taken from the graph: while the user has not edited it, it
  // follows the graph (an apply, a canvas edit), so it never shows an old graph.
  const [taken, setTaken] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const current = graphText(graph);
    if (text === taken && current !== taken) {
      setText(current);
      setTaken(current);
    }
  }, [graph, text, taken]);
  return (
    <section className="graph-raw">
      <button
        type="button"
        className="graph-link-button"
        onClick={() => {
          setText(graphText(graph));
          setTaken(graphText(graph));
          setError(null);
          setOpen(!open);
        }}
      >
        {open ? '收起原始图' : '高级：编辑原始图 JSON'}
      </button>
      {open && (
        <>
          <textarea rows={14} className="graph-mono" value={text} onChange={(event) => setText(event.target.value)} />
          {error && (
            <p role="alert" className="graph-field-error">
              {error}
            </p>
          )}
          <button
            type="button"
            className="btn btn-sm"
            onClick={() => {
              const result = parseRawGraph(text);
              if (result.ok) {
                setError(null);
                setText(graphText(result.graph));
                setTaken(graphText(result.graph));
                onChange(result.graph);
              } else setError(result.error);
            }}
          >
            应用 JSON
          </button>
        </>
      )}
    </section>
  );
}

function EditorBody({ graph, definitions, onChange }: GraphEditorProps) {
  const catalogue = useMemo(() => buildCatalogue(definitions), [definitions]);
  const [selected, setSelected] = useState<string | null>(null);
  const fullscreen = useFullscreen();
  const flow = useReactFlow();

  const nodes = useMemo<Node<CanvasNodeData>[]>(
    () =>
      graph.nodes.map((node, index) => {
        const def = catalogue.exact(node.type, node.version) ?? catalogue.newestOf(node.type);
        return {
          id: node.id,
          type: 'automation',
          position: graph.layout?.[node.id] ?? gridPosition(index),
          selected: node.id === selected,
          data: {
            label: shownNodeLabel(node, catalogue),
            typeLine: node.type,
            effect: effectLabels(def?.effect).canvas,
            entry: graph.entry === node.id,
            exits: nodeExits(def?.edges ?? [], node.next),
          },
        };
      }),
    [graph, catalogue, selected],
  );
  const [dragged, setDragged] = useState<Record<string, { x: number; y: number }>>({});
  // The sizes the canvas measured; kept so that the overview map can draw the nodes.
  const [measured, setMeasured] = useState<Record<string, { width: number; height: number }>>({});
  const shownNodes = useMemo(
    () =>
      nodes.map((node) => ({
        ...node,
        position: dragged[node.id] ?? node.position,
        measured: measured[node.id],
      })),
    [nodes, dragged, measured],
  );
  const edges = useMemo<Edge[]>(
    () =>
      graph.nodes.flatMap((node) =>
        Object.keys(node.next)
          .filter((exit) => exitTarget(node.next, exit) !== null)
          .map((exit) => {
            const target = node.next[exit];
            return {
              id: edgeId(node.id, exit, target),
              source: node.id,
              sourceHandle: exit,
              target,
              type: 'smoothstep',
              label: exit === 'success' ? undefined : (EXIT_CANVAS_LABELS[exit as ExitName] ?? exit),
            };
          }),
      ),
    [graph],
  );

  // A new node goes where it was dropped (or the next add point) unless that
  // covers another node or a connection; then to the nearest free spot.
  const add = (type: string, at?: { x: number; y: number }) => {
    const boxes = new Map(shownNodes.map((node) => [node.id, { ...node.position, ...(measured[node.id] ?? NODE_SIZE) }] as const));
    const spot = freeSpot(at ?? addPoint(graph.nodes.length), boxes, edges);
    const added = addNode(graph, catalogue, type, spot);
    onChange(added.graph);
    setSelected(added.id);
  };
  const onDrop = (event: DragEvent) => {
    const type = event.dataTransfer.getData(NODE_DRAG_TYPE);
    if (!type) return;
    event.preventDefault();
    add(type, flow.screenToFlowPosition({ x: event.clientX, y: event.clientY }));
  };
  const summary = summariseCompleteness(completenessMessages(graph, catalogue));

  return (
    <div className={'graph-editor' + (fullscreen.on ? ' graph-editor-fullscreen' : '')}>
      <Palette catalogue={catalogue} onAdd={(type) => add(type)} />
      <div className="graph-canvas-column">
        <div className="graph-canvas-bar">
          <span className="graph-hint">拖动节点编排 · 从节点右侧拖出连线</span>
          <button
            type="button"
            className="btn btn-sm"
            title={fullscreen.on ? '退出全屏（Esc）' : undefined}
            onClick={() => void fullscreen.change(!fullscreen.on)}
          >
            {fullscreen.on ? '退出流程图全屏' : '全屏显示流程图'}
          </button>
        </div>
        {fullscreen.error && (
          <p role="alert" className="graph-field-error">
            {fullscreen.error}
          </p>
        )}
        <div
          className="graph-canvas"
          onDragOver={(event) => {
            if (event.dataTransfer.types.includes(NODE_DRAG_TYPE)) {
              event.preventDefault();
              event.dataTransfer.dropEffect = 'move';
            }
          }}
          onDrop={onDrop}
        >
          <ReactFlow
            nodes={shownNodes}
            edges={edges}
            nodeTypes={NODE_TYPES}
            deleteKeyCode={null}
            edgesReconnectable={false}
            fitView
            fitViewOptions={FIT_VIEW}
            onNodeClick={(_, node) => setSelected(node.id)}
            onPaneClick={() => setSelected(null)}
            onNodesChange={(changes) => {
              for (const change of changes) {
                if (change.type === 'position' && change.position) {
                  const position = change.position;
                  setDragged((old) => ({ ...old, [change.id]: position }));
                } else if (change.type === 'dimensions' && change.dimensions) {
                  const size = change.dimensions;
                  setMeasured((old) => ({ ...old, [change.id]: size }));
                }
              }
            }}
            onNodeDragStop={(_, node) => {
              setDragged((old) => {
                const rest = { ...old };
                delete rest[node.id];
                return rest;
              });
              onChange(moveNode(graph, node.id, node.position));
            }}
            onConnect={(connection) => {
              if (connection.sourceHandle) onChange(setExit(graph, connection.source, connection.sourceHandle, connection.target));
            }}
            onEdgesDelete={(deleted) => onChange(removeEdges(graph, deleted))}
          >
            <Background variant={BackgroundVariant.Dots} gap={20} size={1} color="#dce5ef" />
            <Controls />
            <MiniMap pannable zoomable nodeColor="#4263a6" />
          </ReactFlow>
        </div>
        <section className="graph-completeness" aria-label="完整性">
          <strong>{summary.heading}</strong>
          <ul>
            {summary.shown.map((message) => (
              <li key={message}>{message}</li>
            ))}
          </ul>
          {summary.more && <p>{summary.more}</p>}
        </section>
        <RawJson graph={graph} onChange={onChange} />
      </div>
      <Inspector graph={graph} catalogue={catalogue} selected={selected} onSelect={setSelected} onChange={onChange} />
    </div>
  );
}

export default function GraphEditor(props: GraphEditorProps) {
  return (
    <ReactFlowProvider>
      <EditorBody {...props} />
    </ReactFlowProvider>
  );
}
