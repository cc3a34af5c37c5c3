// Route guards: an address the user may not open goes to the account list,
// replacing the history entry.
import type { ReactNode } from 'react';
import { Navigate, useLocation, useParams } from 'react-router';

import { isDesktop } from '../foundation/desktop';
import type { Permission } from './permissions';
import { useSignedIn } from './workspaceContext';
import { accountAutomationRedirect } from './addresses';

export function RequirePermission({ permission, children }: { permission: Permission; children: ReactNode }) {
  const { permissions } = useSignedIn();
  return permissions[permission] ? children : <Navigate to="/accounts" replace />;
}

export function DesktopOnly({ children }: { children: ReactNode }) {
  return isDesktop() ? children : <Navigate to="/accounts" replace />;
}

/** The old automation address of an account: its detail with the automation tab. */
export function AccountAutomationRedirect() {
  const { accountId = '' } = useParams();
  const { search } = useLocation();
  return <Navigate to={accountAutomationRedirect(accountId, search)} replace />;
}
