// Loads the graph editor module (and its style sheet) the first time a graph is shown.
import { lazy, Suspense } from 'react';
import type { GraphEditorProps } from './GraphEditor';

const GraphEditor = lazy(() => import('./GraphEditor'));

export function LazyGraphEditor({ loadingText = '正在加载图编辑器…', ...props }: GraphEditorProps & { loadingText?: string }) {
  return (
    <Suspense
      fallback={
        <p className="graph-loading" role="status">
          {loadingText}
        </p>
      }
    >
      <GraphEditor {...props} />
    </Suspense>
  );
}
