// The account editor's state and its flows: the form, the exit-IP lookup of
// a new account or a changed connection, the fingerprint it gives, and
// saving. The choices offered are useEditorChoices, the summary editorSummary.
import { useState } from 'react';

import type { Account } from '../../api/records/accountRecord';
import type { ProxyView } from '../../proxies';
import { useNavigation, usePageState } from '../../workspace/workspaceContext';
import { useCreateAccount, useUpdateAccount } from '../accountQueries';
import { canSave, editorStateOf, NEW_ACCOUNT, policyEditable, type EditorState } from './editorForm';
import { creationBody, newFingerprintConfig, updateBody } from './requestBodies';
import { useEditorExitIp } from './useEditorExitIp';
import { errorMessage } from '../../foundation/errorMessage';

/** `proxies`: the organisation's proxies, once read. */
export function useAccountEditor(account: Account | null, proxies: readonly ProxyView[] | undefined) {
  const navigation = useNavigation();
  const pageState = usePageState();
  const creating = account === null;
  const initialGroup = pageState.selectedGroup && pageState.selectedGroup !== 'ungrouped' ? pageState.selectedGroup : '';
  const [state, setState] = useState<EditorState>(() => (account ? editorStateOf(account) : { ...NEW_ACCOUNT, groupId: initialGroup }));
  const [editorId] = useState(() => crypto.randomUUID());
  const [error, setError] = useState<string | null>(null);
  const create = useCreateAccount();
  const update = useUpdateAccount();
  const saving = create.isPending || update.isPending;
  const chosenProxy = proxies?.find((proxy) => proxy.id === state.networkProfileId) ?? null;
  const lookup = useEditorExitIp(editorId, creating, state.connectionMode, state.connectionMode === 'proxy' ? chosenProxy : null);
  const editablePolicy = policyEditable(account);
  const config = account ? account.fingerprintConfig : newFingerprintConfig(lookup.result);
  const set = (fields: Partial<EditorState>) => setState((current) => ({ ...current, ...fields }));

  const savable = canSave({ state, creating, lookup: lookup.status }) && !saving;
  const save = async () => {
    if (!savable) return;
    setError(null);
    try {
      if (account) await update.mutateAsync({ id: account.id, fields: updateBody(state, account) });
      else if (lookup.result) await create.mutateAsync(creationBody(state, lookup.result));
      navigation.returnToAccounts();
    } catch (failure) {
      setError(errorMessage(failure));
    }
  };

  return {
    navigation,
    creating,
    state,
    setState,
    error,
    saving,
    chosenProxy,
    lookup,
    editablePolicy,
    config,
    set,
    savable,
    save,
    /** A new account whose exit IP is not known yet. */
    pending: creating && !lookup.result,
  };
}
