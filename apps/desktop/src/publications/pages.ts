// What the frame puts into the content detail page, each loaded the first
// time it is shown: the publications tab and the publish dialog.
import { lazyPage } from '../ui/lazyPage';

export const PublicationsTab = lazyPage(() => import('./PublicationsTab').then((m) => m.PublicationsTab));
export const PublishDialog = lazyPage(() => import('./PublishDialog').then((m) => m.PublishDialog));
