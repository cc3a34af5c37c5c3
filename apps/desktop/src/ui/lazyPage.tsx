// Pages load their modules the first time they are opened, so the window's
// first picture needs only the frame's own script.
import { lazy, Suspense, type ComponentType } from 'react';

import './LoadingScreen.css';
import { WindowLoading } from './LoadingScreen';
import { useCoversWindow } from './loadingPlace';

/**
 * The spinner of the loading screen, shown while a page's module loads; the
 * window's loading screen while nothing has been shown yet.
 */
export function PageLoading() {
  const covers = useCoversWindow(true);
  if (covers) return <WindowLoading />;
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
