// The window's update controller for every view below the root, signed in or out.
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';

import { localTaskGuard } from '../accounts';
import { invoke, isDesktop, listen, subscribe } from '../foundation/desktop';
import { installLeaseChecks } from './installLeaseChecks';
import { WEB_INSTALLER_PAGE } from './platform';
import { checkForRelease } from './releaseService';
import { UpdateController, type UpdateDependencies, type UpdateState } from './updateController';
import { pageTimers } from '../foundation/timers';

export const UPDATE_PROGRESS_EVENT = 'desktop-update-progress';

function windowDependencies(): UpdateDependencies {
  const desktop = isDesktop();
  return {
    desktop,
    desktopInfo: () => invoke('desktop_update_info'),
    checkForRelease,
    download: (releaseId) => invoke('download_desktop_update', { releaseId }),
    install: (releaseId) => invoke('install_desktop_update', { releaseId }),
    openInstaller: async () => {
      if (desktop) return invoke('open_desktop_installer');
      window.open(WEB_INSTALLER_PAGE, '_blank', 'noopener,noreferrer');
      return null;
    },
    listenProgress: (handler) =>
      subscribe(() => listen<{ downloaded: number; total: number | null }>(UPDATE_PROGRESS_EVENT, (event) => handler(event.payload))),
    guard: localTaskGuard,
    ...installLeaseChecks,
    storage: window.localStorage,
    ...pageTimers,
    random: () => Math.random(),
  };
}

interface Updates {
  state: UpdateState;
  controller: UpdateController;
}

const UpdateContext = createContext<Updates | null>(null);

/** The controller and its state; fails outside the provider. */
export function useUpdates(): Updates {
  const value = useContext(UpdateContext);
  if (!value) throw new Error('Missing UpdateProvider');
  return value;
}

export function UpdateProvider({ children }: { children: ReactNode }) {
  const [controller] = useState(() => new UpdateController(windowDependencies()));
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return <UpdateContext.Provider value={{ state, controller }}>{children}</UpdateContext.Provider>;
}
