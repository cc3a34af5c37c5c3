// Pages load their modules the first time they are opened, so the window's
// first picture needs only the frame's own script.
import { lazy, Suspense, type ComponentType } from 'react';

import './LoadingScreen.css';

/** The spinner of the loading screen, shown while a page's module loads. */
export function PageLoading() {
  return (
    <div className="loading-screen" role="status" aria-busy="true">
      <span className="loading-spinner" aria-hidden="true" />
    </div>
  );
}

/** The page component `load` brings, loaded the first time it is shown. */
export function lazyPage<Props extends object>(load: () => Promise<ComponentType<Props>>) {
  const Page = lazy(async () => ({ default: await load() }));
  return function LazyPage(props: Props) {
    return (
      <Suspense fallback={<PageLoading />}>
        <Page {...props} />
      </Suspense>
    );
  };
}
