// The accounts area's pages for the frame, each loaded the first time it opens.
// The detail page shows the automation tab the frame hands in.
import { lazyPage } from '../ui/lazyPage';

export const AccountListPage = lazyPage(() => import('./list/AccountListRoute').then((m) => m.AccountListRoute));
export const AccountDetailPage = lazyPage(() => import('./detail/AccountDetailRoute').then((m) => m.AccountDetailRoute));
export const NewAccountPage = lazyPage(() => import('./editor/AccountEditorRoute').then((m) => m.NewAccountRoute));
export const EditAccountPage = lazyPage(() => import('./editor/AccountEditorRoute').then((m) => m.EditAccountRoute));
export const RemoteWorkbenchPage = lazyPage(() => import('./remote/RemoteWorkbenchPage').then((m) => m.RemoteWorkbenchPage));
