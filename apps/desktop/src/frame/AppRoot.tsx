import { useEffect, useState } from 'react';
import { createBrowserRouter, createHashRouter, RouterProvider, type RouteObject } from 'react-router';

import { isDesktop } from '../foundation/desktop';
import { listenForInvitationLinks, PublicInvitePage, VerifyEmailPage } from '../invitations';
import { AppFrame } from './AppFrame';
import { withErrorPage } from './routes/RouteErrorPage';
import { framePages } from './routes/routeTable';

// Every page fails on its own: its error page shows inside the frame. The
// root's error page stands in for a frame that failed itself.
const routes: RouteObject[] = [
  withErrorPage({ path: '/invite', element: <PublicInvitePage /> }, true),
  withErrorPage({ path: '/verify-email', element: <VerifyEmailPage /> }, true),
  withErrorPage({ path: '/', element: <AppFrame />, children: framePages.map((route) => withErrorPage(route)) }, true),
];

/** The router over the address table: the URL fragment in the desktop, the page's path on the web. */
export function AppRoot() {
  const [router] = useState(() => (isDesktop() ? createHashRouter(routes) : createBrowserRouter(routes)));
  useEffect(() => listenForInvitationLinks(), []);
  return <RouterProvider router={router} />;
}
