// The browser extensions page for the frame, loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const BrowserExtensionsPage = lazyPage(() => import('./BrowserExtensionsPage').then((m) => m.BrowserExtensionsPage));
