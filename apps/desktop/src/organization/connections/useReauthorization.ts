// Re-authorizing a connection: rebind it first when another browser account
// was chosen, then start the authorization and open its page.
import { useMutation, useQueryClient } from '@tanstack/react-query';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { platformService } from './platformService';
import { reloadConnection } from './platformQueries';
import type { AuthorizationSession, PlatformConnection } from './platformRecords';

export interface Reauthorized {
  session: AuthorizationSession;
  accountId: string | null;
}

export function useReauthorization(onStarted: (started: Reauthorized) => void, remember: (accountId: string | null) => void) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async ({ connection, accountId }: { connection: PlatformConnection; accountId: string | null }) => {
      if (accountId !== (connection.browserAccountId ?? null)) {
        const fields = {
          providerKey: connection.providerKey,
          name: connection.name,
          remark: connection.remark,
          browserAccountId: accountId,
        };
        await platformService.change(connection.id, fields, connection.revision);
        await reloadConnection(client, connection.id);
      }
      remember(accountId);
      const session = await platformService.startAuthorization(connection.id);
      return { session, accountId };
    },
    onSuccess: onStarted,
    onError: (failure, { connection }) => reloadIfUnknown(() => reloadConnection(client, connection.id))(failure),
  });
}
