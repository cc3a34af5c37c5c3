// The account editor's addresses: "/accounts/new", and "/accounts/{id}/edit"
// after the account has been read (AddressedAccount).
import { AddressedAccount } from '../AddressedAccount';
import { AccountEditorPage } from './AccountEditorPage';

export function NewAccountRoute() {
  return <AccountEditorPage account={null} />;
}

export function EditAccountRoute() {
  return <AddressedAccount>{(account) => <AccountEditorPage key={account.id} account={account} />}</AddressedAccount>;
}
