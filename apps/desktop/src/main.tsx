// The page's entry, loaded by boot.ts once the start screen is on the screen:
// it renders the start screen over index.html's markup and, once that is
// drawn, loads the program (router, query cache, pages).
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { StartScreen } from './frame/StartScreen';
import './ui/theme.css';
import './ui/page.css';
import './frame/root.css';

// The program replaces the loading screen once loaded. Not through a Suspense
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
