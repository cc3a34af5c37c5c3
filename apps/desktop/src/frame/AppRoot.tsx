import { useState } from "react";
import { createBrowserRouter, createHashRouter, RouterProvider, type RouteObject } from "react-router";

import { isDesktop } from "../foundation/desktop";
import { AppFrame } from "./AppFrame";
import { framePages } from "./routes/routeTable";

const routes: RouteObject[] = [{ path: "/", element: <AppFrame />, children: framePages }];

/** The router over the address table: the URL fragment in the desktop, the page's path on the web. */
export function AppRoot() {
  const [router] = useState(() => (isDesktop() ? createHashRouter(routes) : createBrowserRouter(routes)));
  return <RouterProvider router={router} />;
}
