// The automation management addresses, all for members who may operate
// accounts. The recordings addresses are listed by the frame's route table.
import type { ReactNode } from "react";
import type { RouteObject } from "react-router";

import { RequirePermission } from "../../frame/routes/guards";
import { SubmissionsView } from "../publishing/SubmissionsView";
import { ScriptListView } from "../scripts/ScriptListView";
import { NewScriptRoute, SavedScriptRoute } from "../scripts/ScriptRoutes";
import { AutomationPage } from "./AutomationPage";

const operate = (element: ReactNode) => <RequirePermission permission="operate">{element}</RequirePermission>;

export const automationRoutes: RouteObject[] = [
  {
    path: "automation",
    element: operate(
      <AutomationPage section="public">
        <ScriptListView scope="public" />
      </AutomationPage>,
    ),
  },
  {
    path: "automation/scripts",
    element: operate(
      <AutomationPage section="scripts">
        <ScriptListView scope="organization" />
      </AutomationPage>,
    ),
  },
  {
    path: "automation/publications",
    element: operate(
      <AutomationPage section="publications">
        <SubmissionsView />
      </AutomationPage>,
    ),
  },
  { path: "automation/scripts/new", element: operate(<NewScriptRoute />) },
  { path: "automation/scripts/:scriptId", element: operate(<SavedScriptRoute />) },
];
