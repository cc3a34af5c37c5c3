// The browser-account selector of the authorization dialog and the settings:
// a searchable choice whose search goes to the service 250 ms after the last
// keystroke and offers up to 100 accounts.
import { useState } from 'react';

import { Select } from '../../ui/Select';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { useBrowserAccountOptions } from './platformQueries';
import { ACCOUNT_CHOICE_LIMIT, ACCOUNT_SEARCH_DELAY_MS, accountOptions } from './platformRecords';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';

export interface BrowserAccountSelectProps {
  label: string;
  /** The first choice, meaning no account. */
  none: string;
  searchPlaceholder: string;
  /** The chosen account id, "" for none. */
  value: string;
  onChange(accountId: string): void;
  /** The account chosen before, with its name when known. */
  preselected: { id: string | null; name?: string | null };
  /** Say so when the search finds more than can be offered. */
  noteLimit?: boolean;
  disabled?: boolean;
}

export function BrowserAccountSelect(props: BrowserAccountSelectProps) {
  const [typed, setTyped] = useState('');
  const search = useDebouncedValue(typed.trim(), ACCOUNT_SEARCH_DELAY_MS);
  const found = useBrowserAccountOptions(search);
  const options = accountOptions(props.none, found.data?.items ?? [], props.preselected);
  return (
    <div className="pc-account-field">
      <Select<string>
        label={props.label}
        value={props.value}
        options={options}
        onChange={props.onChange}
        searchable
        searchPlaceholder={props.searchPlaceholder}
        onSearchChange={setTyped}
        disabled={props.disabled}
      />
      {found.isError ? <ErrorText>{errorMessage(found.error)}</ErrorText> : null}
      {props.noteLimit && (found.data?.total ?? 0) > ACCOUNT_CHOICE_LIMIT ? (
        <p className="pc-field-note">仅展示前 100 项，请搜索具体账号。</p>
      ) : null}
    </div>
  );
}
