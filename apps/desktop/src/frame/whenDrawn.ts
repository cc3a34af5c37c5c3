/**
 * Calls `done` once `element` is on the screen, or at once while the page is
 * hidden (nothing is drawn then). The resize observation comes with the frame
 * that lays the element out, and a task queued from it runs after that
 * frame's paint. No timer is involved, so a page whose clock is stopped loads too.
 */
export function whenDrawn(element: Element, done: () => void): void {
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
