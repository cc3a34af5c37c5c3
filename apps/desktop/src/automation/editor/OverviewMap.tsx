// The canvas's overview map: every node in the map's colour and the part of
// the graph in view; dragging or scrolling on it moves and zooms the canvas.
// A recording's graph is a long column, four nodes a row and up to thousands
// of rows. Fitted into the map's usual 200 x 150 box, its nodes shrink below a
// pixel and the map shows an empty grey box over the cards. Here every node is
// drawn at least about two pixels wide, and a graph taller than the box's
// shape gets a box as narrow as its shape (not below MIN_WIDTH), so the
// column fills the map's height and little of the canvas is covered.
import { MiniMap, type MiniMapNodeProps } from '@xyflow/react';
import { memo, useMemo } from 'react';

import type { CanvasNode } from './canvasModel';
import { NODE_SIZE } from './freeSpot';

const NODE_COLOUR = '#4263a6';
const HEIGHT = 150;
const MAX_WIDTH = 200;
const MIN_WIDTH = 48;
/** The least a node is drawn at, in screen pixels, whatever the map's scale. */
const NODE_OUTLINE = 2;

const OverviewNode = memo(function OverviewNode({ id, x, y, width, height, color, className, selected, onClick }: MiniMapNodeProps) {
  return (
    <rect
      className={'react-flow__minimap-node' + (selected ? ' selected' : '') + (className ? ` ${className}` : '')}
      x={x}
      y={y}
      width={width}
      height={height}
      style={{ fill: color, stroke: color, strokeWidth: NODE_OUTLINE }}
      vectorEffect="non-scaling-stroke"
      shapeRendering="crispEdges"
      onClick={onClick ? (event) => onClick(event, id) : undefined}
    />
  );
});

/** The map's box: the usual one, narrowed to the shape of a graph taller than it. */
export function overviewSize(nodes: readonly CanvasNode[]): { width: number; height: number } {
  if (nodes.length === 0) return { width: MAX_WIDTH, height: HEIGHT };
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const node of nodes) {
    const { x, y } = node.position;
    left = Math.min(left, x);
    top = Math.min(top, y);
    right = Math.max(right, x + (node.measured?.width ?? NODE_SIZE.width));
    bottom = Math.max(bottom, y + (node.measured?.height ?? NODE_SIZE.height));
  }
  const width = Math.round((HEIGHT * (right - left)) / (bottom - top));
  return { width: Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width)), height: HEIGHT };
}

export function OverviewMap({ nodes }: { nodes: readonly CanvasNode[] }) {
  const size = useMemo(() => overviewSize(nodes), [nodes]);
  return <MiniMap pannable zoomable nodeColor={NODE_COLOUR} nodeComponent={OverviewNode} style={size} />;
}
