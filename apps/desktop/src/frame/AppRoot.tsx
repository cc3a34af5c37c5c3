import { useEffect, useState } from "react";
import { createBrowserRouter, createHashRouter, RouterProvider, type RouteObject } from "react-router";

import { isDesktop } from "../foundation/desktop";
import { listenForInvitationLinks } from "../invitations/deepLinks";
import { PublicInvitePage } from "../invitations/PublicInvitePage";
import { VerifyEmailPage } from "../invitations/VerifyEmailPage";
import { AppFrame } from "./AppFrame";
import { framePages } from "./routes/routeTable";

const routes: RouteObject[] = [
  { path: "/invite", element: <PublicInvitePage /> },
  { path: "/verify-email", element: <VerifyEmailPage /> },
  { path: "/", element: <AppFrame />, children: framePages },
];

/** The router over the address table: the URL fragment in the desktop, the page's path on the web. */
export function AppRoot() {
  const [router] = useState(() => (isDesktop() ? createHashRouter(routes) : createBrowserRouter(routes)));
  useEffect(() => listenForInvitationLinks(), []);
  return <RouterProvider router={router} />;
}
