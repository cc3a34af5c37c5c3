// An account's detail address: the account is read first; while reading, or
// when reading fails, the loading screen offers "重试" and the way back.
import { useParams } from 'react-router';

import { useAccountDetail } from '../accountQueries';
import { AccountDetailPage, type AccountDetailPageProps } from './AccountDetailPage';
import { LoadingScreen } from '../../ui/LoadingScreen';
import { useNavigation } from '../../workspace/workspaceContext';
import { errorMessage } from '../../foundation/errorMessage';

export function AccountDetailRoute({ automationTab, auditTab }: Pick<AccountDetailPageProps, 'automationTab' | 'auditTab'>) {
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
  return (
    <AccountDetailPage
      account={account.data}
      loadError={account.error ? errorMessage(account.error) : null}
      automationTab={automationTab}
      auditTab={auditTab}
    />
  );
}
