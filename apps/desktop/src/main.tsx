// The page's entry: it draws the loading spinner and, once that is on the
// screen, loads the program (router, query cache, pages), so the window's
// first picture waits only for this small script and React.
import { lazy, StrictMode, Suspense } from 'react';
import { createRoot } from 'react-dom/client';

import { PageLoading } from './ui/lazyPage';
import './ui/theme.css';
import './frame/root.css';

/** Resolves after the next picture is drawn: a task queued from the frame's own callback runs after its paint. */
const afterNextPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

const App = lazy(() => afterNextPaint().then(() => import('./frame/App')));

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Suspense
        fallback={
          <div className="start-screen">
            <PageLoading />
          </div>
        }
      >
        <App />
      </Suspense>
    </StrictMode>,
  );
}
