import { useEffect } from "react";
import { createBrowserRouter, createHashRouter, RouterProvider } from "react-router";

import logo from "../assets/ostrelin-app-icon.svg";
import { isDesktop } from "../foundation/desktop";
import { listenForExitRequests } from "./exitRequests";

function StartPage() {
  return (
    <main className="start-page">
      <img src={logo} alt="" width={64} height={64} />
      <h1>Ostrelin</h1>
      <p>{isDesktop() ? "桌面客户端" : "网页版"}</p>
    </main>
  );
}

const routes = [{ path: "*", element: <StartPage /> }];

/** The front end's root: hash routing in the desktop window, path routing on the web. */
export function AppRoot() {
  useEffect(() => (isDesktop() ? listenForExitRequests() : undefined), []);
  const router = isDesktop() ? createHashRouter(routes) : createBrowserRouter(routes);
  return <RouterProvider router={router} />;
}
