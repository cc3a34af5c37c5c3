import { AccountListPage } from './AccountListPage';
import { usePageState } from '../../workspace/workspaceContext';

/** The account list, started afresh whenever the workspace counts its key up. */
export function AccountListRoute() {
  const { accountListKey } = usePageState();
  return <AccountListPage key={accountListKey} />;
}
