// The graph editor's view: node palette, canvas with its full-screen toggle,
// completeness list and raw JSON, node inspector. Its state and flows are in
// useGraphEditor; the editor is controlled (every edit hands a whole new graph
// to onChange).
import { Background, BackgroundVariant, Controls, ReactFlow, ReactFlowProvider, useReactFlow } from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import './graphEditor.css';
import { effectLabels } from '../../automation-engine';
import type { Catalogue } from './catalogue';
import { CanvasNodeCard } from './CanvasNodeCard';
import { NodeInspector } from './NodeInspector';
import { OverviewMap } from './OverviewMap';
import { RawGraphJson } from './RawGraphJson';
import { NODE_DRAG_TYPE, useGraphEditor, type GraphEditorProps } from './useGraphEditor';
import { CANVAS_LABELS } from './canvasLabels';
import { useFittedView } from './useFittedView';

export type { GraphEditorProps } from './useGraphEditor';

/** Fit with a margin, but never zoom a small graph beyond its natural size. */
const FIT_VIEW = { padding: 0.2, maxZoom: 1 };

/**
 * How far the canvas zooms out. The library's own limit (0.5) is too near for
 * a recording's graph, four wide-spaced cards to a row: the first view could
 * not fit it and opened cut off on both sides.
 */
const MIN_ZOOM = 0.2;

const NODE_TYPES = { automation: CanvasNodeCard };

/** The canvas library's own switch for its attribution mark (MIT licensed, no mark required). */
const PRO_OPTIONS = { hideAttribution: true };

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

function EditorView(props: GraphEditorProps) {
  const editor = useGraphEditor(props);
  const fit = useFittedView(FIT_VIEW, editor.graphBounds);
  const { fitView } = useReactFlow();
  const { fullscreen, completeness } = editor;
  return (
    <div className={'graph-editor' + (fullscreen.on ? ' graph-editor-fullscreen' : '')}>
      <Palette catalogue={editor.catalogue} onAdd={(type) => editor.add(type)} />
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
        {/* Busy while a large graph's cards are still coming onto the canvas. */}
        <div className="graph-canvas" aria-busy={!editor.mounted} onDragOver={editor.dragOver} onDrop={editor.drop}>
          {/* Only the cards and connections in view are drawn: a recording of thousands of steps costs what the view shows. */}
          <ReactFlow
            nodes={editor.nodes}
            edges={editor.edges}
            nodeTypes={NODE_TYPES}
            deleteKeyCode={null}
            edgesReconnectable={false}
            minZoom={MIN_ZOOM}
            onlyRenderVisibleElements
            ariaLabelConfig={CANVAS_LABELS}
            proOptions={PRO_OPTIONS}
            {...editor.canvas}
          >
            <Background variant={BackgroundVariant.Dots} gap={20} size={1} color="#dce5ef" />
            {/* The fit control fits as the first view does: once the library's own fit is done, the editor's own takes its place. */}
            <Controls fitViewOptions={FIT_VIEW} onFitView={() => void fitView(FIT_VIEW).then(fit)} />
            {/* The overview map comes a frame after the last cards, in a task of its own: redrawn with each slice, it made every slice's task longer. */}
            {editor.mounted && <OverviewMap nodes={editor.nodes} />}
          </ReactFlow>
        </div>
        <section className="graph-completeness" aria-label="完整性">
          <strong>{completeness.heading}</strong>
          <ul>
            {completeness.shown.map((message) => (
              <li key={message}>{message}</li>
            ))}
          </ul>
          {completeness.more && <p>{completeness.more}</p>}
        </section>
        <RawGraphJson raw={editor.raw} />
      </div>
      <NodeInspector
        graph={editor.graph}
        catalogue={editor.catalogue}
        selected={editor.selected}
        onSelect={editor.select}
        inspector={editor.inspector}
      />
    </div>
  );
}

export default function GraphEditor(props: GraphEditorProps) {
  return (
    <ReactFlowProvider>
      <EditorView {...props} />
    </ReactFlowProvider>
  );
}
