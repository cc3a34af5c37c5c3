// The opener of authorization pages as the page uses it: the account start of
// this machine, the shell's command and the page's window.
import { useCallback } from 'react';

import { useStartAccountMutation } from '../../accounts';
import { accountsApi } from '../../api/service';
import { invoke, isDesktopFlag, toError } from '../../foundation/desktop';
import { openAuthorization } from './authorizationOpener';

export function useAuthorizationOpener(): (url: string, accountId: string | null) => Promise<void> {
  const start = useStartAccountMutation();
  const { mutateAsync } = start;
  return useCallback(
    (url, accountId) =>
      openAuthorization(url, accountId, {
        desktop: isDesktopFlag(),
        readAccount: (id) => accountsApi.get(id),
        startAccount: (input) => mutateAsync(input),
        openInDefaultBrowser: (address) =>
          invoke('open_platform_authorization', { url: address }).catch((rejection: unknown) => {
            throw toError(rejection);
          }),
        openWindow: (address, target) => window.open(address, target),
      }),
    [mutateAsync],
  );
}
