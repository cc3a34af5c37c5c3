// Everything inside the frame, outermost first: the exit guard with the
// identity-change runner, the update controller, the signed-in gate, the workspace, the unsaved-changes
// guard and the layout around the current page.
import { SignedInGate } from '../auth';
import { UpdateProvider } from '../updates';
import { DesktopLifecycleProvider } from './lifecycle/DesktopLifecycleProvider';
import { lazyPage } from '../ui/lazyPage';

const SignedInWorkspace = lazyPage(() => import('./SignedInWorkspace').then((m) => m.SignedInWorkspace));

export function AppFrame() {
  return (
    <DesktopLifecycleProvider>
      <UpdateProvider>
        <SignedInGate>
          <SignedInWorkspace />
        </SignedInGate>
      </UpdateProvider>
    </DesktopLifecycleProvider>
  );
}
