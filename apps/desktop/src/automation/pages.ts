// The automation area's pages for the frame, each loaded the first time it
// opens: the management routes, the recordings, the recording editor and the
// account detail's automation tab.
import { lazyPage } from '../ui/lazyPage';

export { automationRoutes } from './management/automationRoutes';
export const RecordingsPage = lazyPage(() => import('./recordings/RecordingsPage').then((m) => m.RecordingsPage));
export const RecordingEditorPage = lazyPage(() => import('./recordings/RecordingEditorPage').then((m) => m.RecordingEditorPage));
export const AccountAutomationTab = lazyPage(() => import('./tasks/AccountAutomationTab').then((m) => m.AccountAutomationTab));
