// A page of the account its address names ("/accounts/{id}/..."): the account
// is read first; while reading, or when reading fails, the loading screen
// offers "重试" and the way back to the account list.
import type { ReactNode } from 'react';
import { useParams } from 'react-router';

import type { Account } from '../api/records/accountRecord';
import { errorMessage } from '../foundation/errorMessage';
import { LoadingScreen } from '../ui/LoadingScreen';
import { useNavigation } from '../workspace/workspaceContext';
import { useAccountDetail } from './accountQueries';

export interface AddressedAccountProps {
  /** The page once the account is read; `loadError` tells of a failed refresh of it. */
  children(account: Account, loadError: string | null): ReactNode;
}

export function AddressedAccount({ children }: AddressedAccountProps) {
  const { accountId = '' } = useParams();
  const { returnToAccounts } = useNavigation();
  const account = useAccountDetail(accountId);
  const loadError = account.error ? errorMessage(account.error) : null;
  if (!account.data) return <LoadingScreen error={loadError} onRetry={() => void account.refetch()} onBack={returnToAccounts} />;
  return <>{children(account.data, loadError)}</>;
}
