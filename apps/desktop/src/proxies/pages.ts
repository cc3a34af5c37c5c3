// The proxies page for the frame, loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const ProxiesPage = lazyPage(() => import('./ProxiesPage').then((m) => m.ProxiesPage));
