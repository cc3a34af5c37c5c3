// The automation management addresses, all for members who may operate
// accounts. The recordings addresses are listed by the frame's route table.
import type { ReactNode } from 'react';
import type { RouteObject } from 'react-router';

import { RequirePermission } from '../../workspace/guards';
import { lazyPage } from '../../ui/lazyPage';

const SubmissionsView = lazyPage(() => import('../publishing/SubmissionsView').then((m) => m.SubmissionsView));
const ScriptListView = lazyPage(() => import('../scripts/ScriptListView').then((m) => m.ScriptListView));
const NewScriptRoute = lazyPage(() => import('../scripts/ScriptRoutes').then((m) => m.NewScriptRoute));
const SavedScriptRoute = lazyPage(() => import('../scripts/ScriptRoutes').then((m) => m.SavedScriptRoute));
const AutomationPage = lazyPage(() => import('./AutomationPage').then((m) => m.AutomationPage));

const operate = (element: ReactNode) => <RequirePermission permission="operate">{element}</RequirePermission>;

export const automationRoutes: RouteObject[] = [
  {
    path: 'automation',
    element: operate(
      <AutomationPage section="public">
        <ScriptListView scope="public" />
      </AutomationPage>,
    ),
  },
  {
    path: 'automation/scripts',
    element: operate(
      <AutomationPage section="scripts">
        <ScriptListView scope="organization" />
      </AutomationPage>,
    ),
  },
  {
    path: 'automation/publications',
    element: operate(
      <AutomationPage section="publications">
        <SubmissionsView />
      </AutomationPage>,
    ),
  },
  { path: 'automation/scripts/new', element: operate(<NewScriptRoute />) },
  { path: 'automation/scripts/:scriptId', element: operate(<SavedScriptRoute />) },
];
