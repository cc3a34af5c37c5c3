// A new connection from a provider card: create it, start its authorization
// and open the page. A failure after the creation keeps the connection and
// becomes the error its detail shows. A creation whose answer never came
// reads the list again: it shows whether the connection was made.
import { useMutation, useQueryClient } from '@tanstack/react-query';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { platformService } from './platformService';
import { reloadConnectionList } from './platformQueries';
import type { AuthorizationSession, PlatformProvider } from './platformRecords';
import { useAuthorizationOpener } from './useAuthorizationOpener';
import { errorMessage } from '../../foundation/errorMessage';

export interface OpenedConnection {
  id: string;
  session: AuthorizationSession | null;
  error: string | null;
  accountId: string | null;
}

export function useNewConnection(onCreated: (opened: OpenedConnection) => void) {
  const client = useQueryClient();
  const open = useAuthorizationOpener();
  return useMutation({
    mutationFn: async ({ provider, accountId }: { provider: PlatformProvider; accountId: string | null }) => {
      const connection = await platformService.create({
        providerKey: provider.key,
        name: provider.name,
        remark: '',
        browserAccountId: accountId,
      });
      let session: AuthorizationSession | null = null;
      let error: string | null = null;
      try {
        session = await platformService.startAuthorization(connection.id);
        if (session.authorizationUrl) await open(session.authorizationUrl, accountId);
      } catch (failure) {
        error = errorMessage(failure);
      }
      await reloadConnectionList(client);
      return { id: connection.id, session, error, accountId };
    },
    onSuccess: onCreated,
    onError: (failure: Error) => reloadIfUnknown(() => reloadConnectionList(client))(failure),
  });
}
