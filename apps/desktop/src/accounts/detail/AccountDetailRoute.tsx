// An account's detail address: the account is read first (AddressedAccount).
import { AddressedAccount } from '../AddressedAccount';
import { AccountDetailPage, type AccountDetailPageProps } from './AccountDetailPage';

export function AccountDetailRoute({ automationTab, auditTab }: Pick<AccountDetailPageProps, 'automationTab' | 'auditTab'>) {
  return (
    <AddressedAccount>
      {(account, loadError) => (
        <AccountDetailPage account={account} loadError={loadError} automationTab={automationTab} auditTab={auditTab} />
      )}
    </AddressedAccount>
  );
}
