// The content library's pages for the frame, each loaded the first time it
// opens, and the collected-contents routes.
import { lazyPage } from '../ui/lazyPage';

export { collectedRoutes } from './collected';
export const ContentListPage = lazyPage(() => import('./ContentListPage').then((m) => m.ContentListPage));
export const ContentDetailPage = lazyPage(() => import('./ContentDetailPage').then((m) => m.ContentDetailPage));
export const ContentEditorPage = lazyPage(() => import('./ContentEditorPage').then((m) => m.ContentEditorPage));
