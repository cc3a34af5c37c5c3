// The table of addresses: which page each shows and which permission it needs.
import { Navigate, type RouteObject } from 'react-router';

import { AccountAutomationRedirect, DesktopOnly, RequirePermission } from '../../workspace/guards';
import { AccountDetailPage, AccountListPage, EditAccountPage, NewAccountPage, RemoteWorkbenchPage } from '../../accounts/pages';
import { ImageStudio, WritingPanel } from '../../ai/pages';
import { AccountAutomationTab, automationRoutes, RecordingEditorPage, RecordingsPage } from '../../automation/pages';
import { collectedRoutes, ContentDetailPage, ContentEditorPage, ContentListPage } from '../../contents/pages';
import { BrowserExtensionsPage } from '../../extensions/pages';
import { IntegrationsPage } from '../../integrations/pages';
import { MediaLibraryPage } from '../../media/pages';
import { AccountAuditTab, AuditPage, MembersPage, PlatformConnectionsPage } from '../../organization/pages';
import { PlatformCatalogPage } from '../../platforms/pages';
import { ProxiesPage } from '../../proxies/pages';
import { PublicationsTab, PublishDialog } from '../../publications/pages';
import { AboutView } from '../../updates';
import { PageLoading } from '../../ui/lazyPage';

// Every page is a script of its own, read the first time it opens (each
// area's pages.ts). The way on to the account list waits like a page does:
// at the start the window keeps its loading screen instead of an empty frame.
const toAccounts = (
  <>
    <Navigate to="/accounts" replace />
    <PageLoading />
  </>
);

/** The pages inside the signed-in frame, relative to its root. */
export const framePages: RouteObject[] = [
  { index: true, element: toAccounts },
  { path: 'accounts', element: <AccountListPage /> },
  {
    path: 'accounts/new',
    element: (
      <RequirePermission permission="manage">
        <NewAccountPage />
      </RequirePermission>
    ),
  },
  {
    path: 'accounts/:accountId',
    element: (
      <AccountDetailPage
        automationTab={(account) => <AccountAutomationTab account={account} />}
        auditTab={(account) => <AccountAuditTab accountId={account.id} />}
      />
    ),
  },
  {
    path: 'accounts/:accountId/edit',
    element: (
      <RequirePermission permission="manage">
        <EditAccountPage />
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
  { path: 'media', element: <MediaLibraryPage imageStudio={ImageStudio} /> },
  { path: 'contents', element: <ContentListPage /> },
  { path: 'contents/new', element: <ContentEditorPage writingPanel={WritingPanel} /> },
  { path: 'contents/:contentId', element: <ContentDetailPage publicationsTab={PublicationsTab} publishDialog={PublishDialog} /> },
  { path: 'contents/:contentId/edit', element: <ContentEditorPage writingPanel={WritingPanel} /> },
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
