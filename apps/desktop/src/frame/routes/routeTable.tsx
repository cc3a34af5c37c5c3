// The table of addresses: which page each shows and which permission it needs.
import { Navigate, type RouteObject } from "react-router";

import { AccountDetailRoute } from "./AccountDetailRoute";
import { EditAccountRoute, NewAccountRoute } from "./AccountEditorRoute";
import { AccountListRoute } from "./AccountListRoute";
import { AccountAutomationRedirect, DesktopOnly, RequirePermission } from "./guards";
import { RemoteWorkbenchPage } from "../../accounts/remote";
import { ContentDetailPage, ContentEditorPage, ContentListPage } from "../../contents";
import { IntegrationsPage } from "../../integrations";
import { MediaLibraryPage } from "../../media";
import { PlatformCatalogPage } from "../../platforms";
import { ProxiesPage } from "../../proxies";
import { BrowserExtensionsPage } from "../../extensions";
import { AboutView } from "../../updates";
import { automationRoutes } from "../../automation/pages";
import { RecordingEditorPage, RecordingsPage } from "../../automation/recordings";
import { collectedRoutes } from "../../contents/collected";
import { AuditPage } from "../../organisation/audit";
import { MembersPage } from "../../organisation/members";
import { PlatformConnectionsPage } from "../../organisation/platforms";

const toAccounts = <Navigate to="/accounts" replace />;

/** The pages inside the signed-in frame, relative to its root. */
export const framePages: RouteObject[] = [
  { index: true, element: toAccounts },
  { path: "accounts", element: <AccountListRoute /> },
  {
    path: "accounts/new",
    element: (
      <RequirePermission permission="manage">
        <NewAccountRoute />
      </RequirePermission>
    ),
  },
  { path: "accounts/:accountId", element: <AccountDetailRoute /> },
  {
    path: "accounts/:accountId/edit",
    element: (
      <RequirePermission permission="manage">
        <EditAccountRoute />
      </RequirePermission>
    ),
  },
  {
    path: "accounts/:accountId/automation",
    element: (
      <RequirePermission permission="operate">
        <AccountAutomationRedirect />
      </RequirePermission>
    ),
  },
  ...collectedRoutes,
  { path: "media", element: <MediaLibraryPage /> },
  { path: "contents", element: <ContentListPage /> },
  { path: "contents/new", element: <ContentEditorPage /> },
  { path: "contents/:contentId", element: <ContentDetailPage /> },
  { path: "contents/:contentId/edit", element: <ContentEditorPage /> },
  { path: "platforms", element: <PlatformConnectionsPage /> },
  {
    path: "remote",
    element: (
      <RequirePermission permission="operate">
        <RemoteWorkbenchPage />
      </RequirePermission>
    ),
  },
  { path: "proxies", element: <ProxiesPage /> },
  { path: "members", element: <MembersPage /> },
  {
    path: "audit",
    element: (
      <RequirePermission permission="audit">
        <AuditPage />
      </RequirePermission>
    ),
  },
  ...automationRoutes,
  {
    path: "automation/recordings",
    element: (
      <RequirePermission permission="operate">
        <RecordingsPage />
      </RequirePermission>
    ),
  },
  {
    path: "automation/recordings/:recordingId",
    element: (
      <RequirePermission permission="operate">
        <RecordingEditorPage />
      </RequirePermission>
    ),
  },
  { path: "platform-catalog", element: <PlatformCatalogPage /> },
  { path: "browser-extensions", element: <BrowserExtensionsPage /> },
  { path: "about", element: <AboutView /> },
  {
    path: "integrations",
    element: (
      <DesktopOnly>
        <IntegrationsPage />
      </DesktopOnly>
    ),
  },
  { path: "*", element: toAccounts },
];
