// What the frame uses of updates: the provider above the signed-in gate, the
// banner and the about view.
import { lazyPage } from '../ui/lazyPage';

export { UpdateProvider, useUpdates } from './UpdateProvider';
export { UpdateBanner } from './UpdateBanner';
// The about view loads the first time it shows.
export const AboutView = lazyPage(() => import('./AboutView').then((m) => m.AboutView));
