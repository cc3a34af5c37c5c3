// The window's loading screen while the program's modules load. index.html
// holds the same markup, so the window shows it as soon as the page and its
// stylesheet are in, before any script has run; React then renders this
// component over it unchanged.
import { WindowLoading } from '../ui/LoadingScreen';
import { whenDrawn } from './whenDrawn';

/** The start screen; `onDrawn` is called once it is on the screen. */
export function StartScreen({ onDrawn }: { onDrawn: () => void }) {
  return <WindowLoading ref={(element) => (element ? whenDrawn(element, onDrawn) : undefined)} />;
}
