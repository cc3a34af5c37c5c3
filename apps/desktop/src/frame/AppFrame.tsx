// Everything inside the frame, outermost first: the exit guard with the
// identity-change runner, the update controller, the signed-in gate, the workspace, the unsaved-changes
// guard and the layout around the current page.
import { Outlet } from "react-router";

import { SignedInGate } from "../auth/SignedInGate";
import { UpdateProvider } from "../updates";
import { AppLayout } from "./layout/AppLayout";
import { DesktopLifecycleProvider } from "./lifecycle/DesktopLifecycleProvider";
import { UnsavedChangesGuard } from "./lifecycle/UnsavedChangesGuard";
import { WorkspaceProvider } from "./workspace/WorkspaceProvider";

export function AppFrame() {
  return (
    <DesktopLifecycleProvider>
      <UpdateProvider>
        <SignedInGate>
          <WorkspaceProvider>
            <UnsavedChangesGuard>
              <AppLayout>
                <Outlet />
              </AppLayout>
            </UnsavedChangesGuard>
          </WorkspaceProvider>
        </SignedInGate>
      </UpdateProvider>
    </DesktopLifecycleProvider>
  );
}
