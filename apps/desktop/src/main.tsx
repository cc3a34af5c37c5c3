// The page's entry: it draws the loading spinner and, once that is on the
// screen, loads the program (router, query cache, pages), so the window's
// first picture waits only for this small script and React.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { PageLoading } from './ui/lazyPage';
import './ui/theme.css';
import './frame/root.css';

/**
 * Calls `done` once `element` is on the screen, or at once while the page is
 * hidden (nothing is drawn then). The resize observation comes with the frame
 * that lays the element out, and a task queued from it runs after that
 * frame's paint. No timer is involved, so a page whose clock is stopped loads too.
 */
function whenDrawn(element: Element, done: () => void): void {
  if (document.visibilityState === 'hidden') {
    done();
    return;
  }
  document.addEventListener('visibilitychange', done, { once: true });
  const observer = new ResizeObserver(() => {
    observer.disconnect();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done();
    channel.port2.postMessage(null);
  });
  observer.observe(element);
}

/** The spinner in the middle of the window; `onDrawn` is called once it is on the screen. */
function StartScreen({ onDrawn }: { onDrawn: () => void }) {
  return (
    <div className="start-screen" ref={(element) => (element ? whenDrawn(element, onDrawn) : undefined)}>
      <PageLoading />
    </div>
  );
}

// The program replaces the spinner once loaded. Not through a Suspense
// boundary: React times the reveal of suspended content with timers.
const container = document.getElementById('root');
if (container) {
  const root = createRoot(container);
  new Promise<void>((drawn) =>
    root.render(
      <StrictMode>
        <StartScreen onDrawn={drawn} />
      </StrictMode>,
    ),
  )
    .then(() => import('./frame/App'))
    .then(({ default: App }) =>
      root.render(
        <StrictMode>
          <App />
        </StrictMode>,
      ),
    );
}
