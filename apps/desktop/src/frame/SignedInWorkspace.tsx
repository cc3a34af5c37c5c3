// The signed-in part of the frame: the workspace, the unsaved-changes guard
// and the layout around the current page. Loaded once someone is signed in,
// so the sign-in page needs none of it. Until the first page is there, the
// window's loading screen covers the frame.
import { Outlet } from 'react-router';

import { LoadingCoversUntilShown } from '../ui/loadingPlace';
import { AppLayout } from './layout/AppLayout';
import { UnsavedChangesGuard } from '../workspace/UnsavedChangesGuard';
import { WorkspaceProvider } from './provider/WorkspaceProvider';

export function SignedInWorkspace() {
  return (
    <WorkspaceProvider>
      <LoadingCoversUntilShown>
        <UnsavedChangesGuard>
          <AppLayout>
            <Outlet />
          </AppLayout>
        </UnsavedChangesGuard>
      </LoadingCoversUntilShown>
    </WorkspaceProvider>
  );
}
