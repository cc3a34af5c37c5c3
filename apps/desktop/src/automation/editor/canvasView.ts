// The part of the canvas in view, from the canvas's state.
import type { ReactFlowState } from '@xyflow/react';

import type { Rect } from './freeSpot';

/** The part of the graph in view, in the graph's coordinates (empty before the canvas has its size). */
export const viewOf = ({ transform: [x, y, zoom], width, height }: Pick<ReactFlowState, 'transform' | 'width' | 'height'>): Rect => ({
  x: -x / zoom,
  y: -y / zoom,
  width: width / zoom,
  height: height / zoom,
});
