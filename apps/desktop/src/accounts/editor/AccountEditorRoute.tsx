// The account editor's addresses: "/accounts/new", and "/accounts/{id}/edit"
// after the account has been read.
import { useParams } from 'react-router';

import { useAccountDetail } from '../accountQueries';
import { AccountEditorPage } from './AccountEditorPage';
import { LoadingScreen } from '../../ui/LoadingScreen';
import { useNavigation } from '../../workspace/workspaceContext';
import { errorMessage } from '../../foundation/errorMessage';

export function NewAccountRoute() {
  return <AccountEditorPage account={null} />;
}

export function EditAccountRoute() {
  const { accountId = '' } = useParams();
  const { returnToAccounts } = useNavigation();
  const account = useAccountDetail(accountId);
  if (!account.data) {
    return (
      <LoadingScreen
        error={account.error ? errorMessage(account.error) : null}
        onRetry={() => void account.refetch()}
        onBack={returnToAccounts}
      />
    );
  }
  return <AccountEditorPage key={account.data.id} account={account.data} />;
}
