// The signed-in workspace's one cloud workbench: the frame mounts the provider
// inside the workspace; the account pages and the side navigation read it.
import { createContext, useCallback, useContext, type ReactNode } from 'react';
import { useNavigate } from 'react-router';

import { viewAddress } from '../../workspace/addresses';
import { useSignedIn } from '../../workspace/workspaceContext';
import { useRemoteWorkbench, type RemoteWorkbench } from './useRemoteWorkbench';

const RemoteWorkbenchContext = createContext<RemoteWorkbench | null>(null);

export function RemoteWorkbenchProvider({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const { permissions } = useSignedIn();
  const showWorkbench = useCallback(() => navigate(viewAddress('remote')), [navigate]);
  const remote = useRemoteWorkbench(permissions.operate, showWorkbench);
  return <RemoteWorkbenchContext.Provider value={remote}>{children}</RemoteWorkbenchContext.Provider>;
}

/** The workspace's cloud workbench: its manager, target account, live count and open-remote action. */
export function useRemote(): RemoteWorkbench {
  const value = useContext(RemoteWorkbenchContext);
  if (!value) throw new Error('useRemote outside RemoteWorkbenchProvider');
  return value;
}
