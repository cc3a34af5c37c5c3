// The canvas's first view: fitted once its nodes have their sizes. React
// Flow's own first fit can run before the editor's style sheets have given the
// canvas its size, which left the first view at natural size with the later
// nodes cut off until "Fit View". A large graph is fitted once its last slice
// of cards is on the canvas.
import { useEffect, useRef } from 'react';
import { useNodesInitialized, useReactFlow, type FitViewOptions } from '@xyflow/react';

export function useFirstFit(options: FitViewOptions, mounted: boolean): void {
  const measured = useNodesInitialized();
  const { fitView } = useReactFlow();
  const fitted = useRef(false);
  useEffect(() => {
    if (!mounted || !measured || fitted.current) return;
    fitted.current = true;
    void fitView(options);
  }, [mounted, measured, fitView, options]);
}
