// The table of addresses: which page each shows and which permission it needs.
import { Navigate, type RouteObject } from 'react-router';

import { AccountAutomationRedirect, DesktopOnly, RequirePermission } from '../../workspace/guards';
import { lazyPage } from '../../ui/lazyPage';
import { automationRoutes } from '../../automation/pages';
import { collectedRoutes } from '../../contents/collected';
import { AboutView } from '../../updates';

// Each area of pages is a script of its own, read when one of its pages opens.
const AccountListRoute = lazyPage(() => import('./AccountListRoute').then((m) => m.AccountListRoute));
const AccountDetailRoute = lazyPage(() => import('./AccountDetailRoute').then((m) => m.AccountDetailRoute));
const NewAccountRoute = lazyPage(() => import('./AccountEditorRoute').then((m) => m.NewAccountRoute));
const EditAccountRoute = lazyPage(() => import('./AccountEditorRoute').then((m) => m.EditAccountRoute));
const RemoteWorkbenchPage = lazyPage(() => import('../../accounts/remote').then((m) => m.RemoteWorkbenchPage));
const ContentListPage = lazyPage(() => import('../../contents').then((m) => m.ContentListPage));
const ContentDetailPage = lazyPage(() => import('../../contents').then((m) => m.ContentDetailPage));
const ContentEditorPage = lazyPage(() => import('../../contents').then((m) => m.ContentEditorPage));
const IntegrationsPage = lazyPage(() => import('../../integrations').then((m) => m.IntegrationsPage));
const MediaLibraryPage = lazyPage(() => import('../../media').then((m) => m.MediaLibraryPage));
const PlatformCatalogPage = lazyPage(() => import('../../platforms').then((m) => m.PlatformCatalogPage));
const ProxiesPage = lazyPage(() => import('../../proxies').then((m) => m.ProxiesPage));
const BrowserExtensionsPage = lazyPage(() => import('../../extensions').then((m) => m.BrowserExtensionsPage));
const RecordingsPage = lazyPage(() => import('../../automation/recordings').then((m) => m.RecordingsPage));
const RecordingEditorPage = lazyPage(() => import('../../automation/recordings').then((m) => m.RecordingEditorPage));
const AuditPage = lazyPage(() => import('../../organisation/audit').then((m) => m.AuditPage));
const MembersPage = lazyPage(() => import('../../organisation/members').then((m) => m.MembersPage));
const PlatformConnectionsPage = lazyPage(() => import('../../organisation/platforms').then((m) => m.PlatformConnectionsPage));

const toAccounts = <Navigate to="/accounts" replace />;

/** The pages inside the signed-in frame, relative to its root. */
export const framePages: RouteObject[] = [
  { index: true, element: toAccounts },
  { path: 'accounts', element: <AccountListRoute /> },
  {
    path: 'accounts/new',
    element: (
      <RequirePermission permission="manage">
        <NewAccountRoute />
      </RequirePermission>
    ),
  },
  { path: 'accounts/:accountId', element: <AccountDetailRoute /> },
  {
    path: 'accounts/:accountId/edit',
    element: (
      <RequirePermission permission="manage">
        <EditAccountRoute />
      </RequirePermission>
    ),
  },
  {
    path: 'accounts/:accountId/automation',
    element: (
      <RequirePermission permission="operate">
        <AccountAutomationRedirect />
      </RequirePermission>
    ),
  },
  ...collectedRoutes,
  { path: 'media', element: <MediaLibraryPage /> },
  { path: 'contents', element: <ContentListPage /> },
  { path: 'contents/new', element: <ContentEditorPage /> },
  { path: 'contents/:contentId', element: <ContentDetailPage /> },
  { path: 'contents/:contentId/edit', element: <ContentEditorPage /> },
  { path: 'platforms', element: <PlatformConnectionsPage /> },
  {
    path: 'remote',
    element: (
      <RequirePermission permission="operate">
        <RemoteWorkbenchPage />
      </RequirePermission>
    ),
  },
  { path: 'proxies', element: <ProxiesPage /> },
  { path: 'members', element: <MembersPage /> },
  {
    path: 'audit',
    element: (
      <RequirePermission permission="audit">
        <AuditPage />
      </RequirePermission>
    ),
  },
  ...automationRoutes,
  {
    path: 'automation/recordings',
    element: (
      <RequirePermission permission="operate">
        <RecordingsPage />
      </RequirePermission>
    ),
  },
  {
    path: 'automation/recordings/:recordingId',
    element: (
      <RequirePermission permission="operate">
        <RecordingEditorPage />
      </RequirePermission>
    ),
  },
  { path: 'platform-catalog', element: <PlatformCatalogPage /> },
  { path: 'browser-extensions', element: <BrowserExtensionsPage /> },
  { path: 'about', element: <AboutView /> },
  {
    path: 'integrations',
    element: (
      <DesktopOnly>
        <IntegrationsPage />
      </DesktopOnly>
    ),
  },
  { path: '*', element: toAccounts },
];
