// The platform catalogue's page for the frame, loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const PlatformCatalogPage = lazyPage(() => import('./PlatformCatalogPage').then((m) => m.PlatformCatalogPage));
