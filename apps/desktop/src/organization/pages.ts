// The organisation area's pages for the frame, each loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const AccountAuditTab = lazyPage(() => import('./audit/AccountAuditTab').then((m) => m.AccountAuditTab));
export const AuditPage = lazyPage(() => import('./audit/AuditPage').then((m) => m.AuditPage));
export const MembersPage = lazyPage(() => import('./members/MembersPage').then((m) => m.MembersPage));
export const PlatformConnectionsPage = lazyPage(() =>
  import('./connections/PlatformConnectionsPage').then((m) => m.PlatformConnectionsPage),
);
