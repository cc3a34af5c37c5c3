// The detail's changes. Synchronise, cancel, disconnect and delete reload the
// connection, its assets and its events whatever their outcome.
import { useMutation, useQueryClient } from '@tanstack/react-query';

import { platformService } from './platformService';
import { reloadConnection } from './platformQueries';

export function useDetailActions(id: string) {
  const client = useQueryClient();
  const reload = () => reloadConnection(client, id);
  return {
    sync: useMutation({ mutationFn: () => platformService.sync(id), onSettled: reload }),
    cancel: useMutation({ mutationFn: (sessionId: string) => platformService.cancelSession(sessionId), onSettled: reload }),
    disconnect: useMutation({ mutationFn: (revision: number) => platformService.disconnect(id, revision), onSettled: reload }),
    remove: useMutation({ mutationFn: (revision: number) => platformService.remove(id, revision), onSettled: reload }),
  };
}
