// The spinner in the middle of the window while the program's modules load.
// index.html holds the same markup, so the window shows it as soon as the
// page and its stylesheet are in, before any script has run; React then
// renders this component over it unchanged.
import { PageLoading } from '../ui/lazyPage';
import { whenDrawn } from './whenDrawn';

/** The start screen; `onDrawn` is called once it is on the screen. */
export function StartScreen({ onDrawn }: { onDrawn: () => void }) {
  return (
    <div className="start-screen" ref={(element) => (element ? whenDrawn(element, onDrawn) : undefined)}>
      <PageLoading />
    </div>
  );
}
