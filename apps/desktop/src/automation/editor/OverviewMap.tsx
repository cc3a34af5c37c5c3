// The canvas's overview map: every node in the map's colour and the part of
// the graph in view; dragging on it moves the view, the wheel zooms it.
// A recording's graph is a long column, four nodes a row and up to thousands
// of rows. Fitted into the map's usual 200 x 150 box, its nodes shrink below a
// pixel and the map shows an empty grey box over the cards. Here every node is
// drawn at least about two pixels wide, and a graph taller than the box's
// shape gets a box as narrow as its shape (not below MIN_WIDTH), so the
// column fills the map's height and little of the canvas is covered.
// All nodes are one path, drawn anew only when the cards change: the canvas
// library's own map gives every node a component that follows the canvas's
// state, so that every step of a drag or of the view did work for each of a
// long recording's thousands of nodes.
import { Panel, useReactFlow, useStore } from '@xyflow/react';
import { useEffect, useMemo, useRef, type PointerEvent } from 'react';

import type { CanvasNode } from './canvasModel';
import { viewOf } from './canvasView';
import { NODE_SIZE, type Rect } from './freeSpot';

const NODE_COLOUR = '#4263a6';
const HEIGHT = 150;
const MAX_WIDTH = 200;
const MIN_WIDTH = 48;
/** The least a node is drawn at, in screen pixels, whatever the map's scale. */
const NODE_OUTLINE = 2;
/** The room around what the map shows, in map pixels. */
const MAP_MARGIN = 5;
/** How much a step of the wheel zooms (as the canvas library's map does). */
const WHEEL_ZOOM = 0.002;

const boxOf = (node: CanvasNode): Rect => ({
  ...node.position,
  width: node.measured?.width ?? NODE_SIZE.width,
  height: node.measured?.height ?? NODE_SIZE.height,
});

/** The box around `rects`, or null when there are none. */
function around(rects: readonly Rect[]): Rect | null {
  if (rects.length === 0) return null;
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const { x, y, width, height } of rects) {
    left = Math.min(left, x);
    top = Math.min(top, y);
    right = Math.max(right, x + width);
    bottom = Math.max(bottom, y + height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The map's box for a graph lying in `graph`: the usual one, narrowed to the shape of a graph taller than it. */
function overviewSize(graph: Rect | null): { width: number; height: number } {
  if (graph === null) return { width: MAX_WIDTH, height: HEIGHT };
  const width = Math.round((HEIGHT * graph.width) / graph.height);
  return { width: Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width)), height: HEIGHT };
}

const sameRect = (a: Rect, b: Rect) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
const outline = ({ x, y, width, height }: Rect) => `M${x},${y}h${width}v${height}h${-width}z`;

export function OverviewMap({ nodes }: { nodes: readonly CanvasNode[] }) {
  const boxes = useMemo(() => nodes.map(boxOf), [nodes]);
  const graph = useMemo(() => around(boxes), [boxes]);
  const size = useMemo(() => overviewSize(graph), [graph]);
  const drawn = useMemo(() => boxes.map(outline).join(''), [boxes]);
  const view = useStore(viewOf, sameRect);
  const label = useStore((state) => state.ariaLabelConfig['minimap.ariaLabel']);
  const { getViewport, setViewport, zoomTo } = useReactFlow();

  // What the map shows, as the canvas library's map shows it: the graph and the view, centred, with a margin.
  const shown = around(graph === null ? [view] : [graph, view]) ?? view;
  const scale = Math.max(shown.width / size.width, shown.height / size.height);
  const margin = MAP_MARGIN * scale;
  const box = {
    x: shown.x - (scale * size.width - shown.width) / 2 - margin,
    y: shown.y - (scale * size.height - shown.height) / 2 - margin,
    width: scale * size.width + 2 * margin,
    height: scale * size.height + 2 * margin,
  };

  // Dragging on the map moves the view with the pointer: a map pixel is as many graph units as the map's scale.
  const dragFrom = useRef<{ x: number; y: number } | null>(null);
  const press = (event: PointerEvent<SVGSVGElement>) => {
    event.currentTarget.setPointerCapture(event.pointerId);
    dragFrom.current = { x: event.clientX, y: event.clientY };
  };
  const drag = (event: PointerEvent<SVGSVGElement>) => {
    const from = dragFrom.current;
    if (from === null) return;
    dragFrom.current = { x: event.clientX, y: event.clientY };
    const map = event.currentTarget;
    const { x, y, zoom } = getViewport();
    const step = (map.viewBox.baseVal.width / map.clientWidth) * zoom;
    void setViewport({ x: x - (event.clientX - from.x) * step, y: y - (event.clientY - from.y) * step, zoom });
  };
  const release = () => {
    dragFrom.current = null;
  };
  // The wheel zooms the view about its middle; the page does not scroll meanwhile.
  const svg = useRef<SVGSVGElement>(null);
  useEffect(() => {
    const element = svg.current;
    if (element === null) return undefined;
    const wheel = (event: WheelEvent) => {
      event.preventDefault();
      const perStep = event.deltaMode === 1 ? 0.05 : event.deltaMode ? 1 : WHEEL_ZOOM;
      void zoomTo(getViewport().zoom * 2 ** (-event.deltaY * perStep));
    };
    element.addEventListener('wheel', wheel, { passive: false });
    return () => element.removeEventListener('wheel', wheel);
  }, [getViewport, zoomTo]);

  return (
    <Panel position="bottom-right" className="react-flow__minimap" style={size}>
      <svg
        ref={svg}
        className="react-flow__minimap-svg"
        width={size.width}
        height={size.height}
        viewBox={`${box.x} ${box.y} ${box.width} ${box.height}`}
        role="img"
        onPointerDown={press}
        onPointerMove={drag}
        onPointerUp={release}
        onPointerCancel={release}
      >
        <title>{label}</title>
        <path
          className="react-flow__minimap-node"
          d={drawn}
          style={{ fill: NODE_COLOUR, stroke: NODE_COLOUR, strokeWidth: NODE_OUTLINE }}
          vectorEffect="non-scaling-stroke"
          shapeRendering="crispEdges"
        />
        <path
          className="react-flow__minimap-mask"
          d={`${outline({ x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin })}${outline(view)}`}
          fillRule="evenodd"
          pointerEvents="none"
        />
      </svg>
    </Panel>
  );
}
