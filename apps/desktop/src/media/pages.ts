// The media library's page for the frame, loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const MediaLibraryPage = lazyPage(() => import('./MediaLibraryPage').then((m) => m.MediaLibraryPage));
