// The AI workbenches for the frame, each loaded the first time it is shown:
// the writing panel beside the content editor and the image studio of the
// media library.
import { lazyPage } from '../ui/lazyPage';

export const WritingPanel = lazyPage(() => import('./writing/WritingPanel').then((m) => m.WritingPanel));
export const ImageStudio = lazyPage(() => import('./studio/ImageStudio').then((m) => m.ImageStudio));
