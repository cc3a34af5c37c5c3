import { AccountListPage } from './AccountListPage';
import { useWorkspace } from '../../workspace/workspaceContext';

/** The account list, started afresh whenever the workspace counts its key up. */
export function AccountListRoute() {
  const { accountListKey } = useWorkspace();
  return <AccountListPage key={accountListKey} />;
}
