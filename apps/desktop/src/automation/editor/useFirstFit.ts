// The canvas's first view: fitted once its nodes have their sizes. React
// Flow's own first fit can run before the editor's style sheets have given the
// canvas its size, which left the first view at natural size with the later
// nodes cut off until "Fit View". A large graph is fitted once its last slice
// of cards is on the canvas. The graph's top is shown at the canvas's top: a
// graph lower than the canvas is not left in its middle (the canvas may reach
// below the window), and one taller than the canvas at the farthest zoom opens
// at its first nodes, not in its middle.
import { useEffect, useRef } from 'react';
import { useNodesInitialized, useReactFlow, type FitViewOptions } from '@xyflow/react';

/** The room kept above the graph, in screen pixels. */
const TOP_MARGIN = 24;

export function useFirstFit(options: FitViewOptions, mounted: boolean): void {
  const measured = useNodesInitialized();
  const { fitView, getNodes, getNodesBounds, getViewport, setViewport } = useReactFlow();
  const fitted = useRef(false);
  useEffect(() => {
    if (!mounted || !measured || fitted.current) return;
    fitted.current = true;
    void fitView(options).then(() => {
      const { x, y, zoom } = getViewport();
      const top = TOP_MARGIN - getNodesBounds(getNodes()).y * zoom;
      if (top !== y) void setViewport({ x, y: top, zoom });
    });
  }, [mounted, measured, fitView, getNodes, getNodesBounds, getViewport, setViewport, options]);
}
