// The spinner in the middle of the window while the program's modules load.
// index.html holds the same markup, so the window shows it as soon as the
// page and its stylesheet are in, before any script has run; React then
// renders this component over it unchanged.
import { PageLoading } from '../ui/lazyPage';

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

/** The start screen; `onDrawn` is called once it is on the screen. */
export function StartScreen({ onDrawn }: { onDrawn: () => void }) {
  return (
    <div className="start-screen" ref={(element) => (element ? whenDrawn(element, onDrawn) : undefined)}>
      <PageLoading />
    </div>
  );
}
