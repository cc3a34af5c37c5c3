// The canvas's fitted view, on load and on the fit control: the whole graph
// fitted with a margin, its top at the canvas's top. A graph lower than the
// canvas is not left in its middle (the canvas may reach below the window);
// one taller or wider than the canvas at the farthest zoom is shown from its
// first nodes, its top and left, not from its middle, where a long
// recording's column, or a graph with a node far off, may hold no card at
// all. The first view is fitted as soon as the canvas has its size (React
// Flow's own first fit could run before the editor's style sheets had given
// it one), before a large graph's cards have all come: they then come into
// the view they are shown in, a slice at a time, not all at once at the end.
import { useCallback, useEffect, useRef } from 'react';
import { getViewportForBounds, useReactFlow, useStore, useStoreApi } from '@xyflow/react';

import type { Rect } from './freeSpot';

/** The room kept above and left of a graph shown from its start, in screen pixels. */
const MARGIN = 24;

export interface FitOptions {
  /** The margin around the graph, a share of the canvas's size. */
  padding: number;
  /** Never zoom a small graph beyond this. */
  maxZoom: number;
}

/**
 * Fits the view to `bounds()` (the whole graph's, null when it has no node)
 * once the canvas has its size and the graph a node; gives the fit for the
 * fit control.
 */
export function useFittedView({ padding, maxZoom }: FitOptions, bounds: () => Rect | null): () => void {
  const store = useStoreApi();
  const sized = useStore((state) => state.width > 0 && state.height > 0);
  const { setViewport } = useReactFlow();
  const fit = useCallback(() => {
    const graph = bounds();
    const { width, height, minZoom } = store.getState();
    if (graph === null || width === 0 || height === 0) return false;
    const { x, zoom } = getViewportForBounds(graph, width, height, minZoom, maxZoom, padding);
    const left = graph.width * zoom > width ? MARGIN - graph.x * zoom : x;
    void setViewport({ x: left, y: MARGIN - graph.y * zoom, zoom });
    return true;
  }, [bounds, padding, maxZoom, store, setViewport]);
  const fitted = useRef(false);
  useEffect(() => {
    if (sized && !fitted.current) fitted.current = fit();
  }, [sized, fit]);
  return useCallback(() => void fit(), [fit]);
}
