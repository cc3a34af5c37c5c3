// A write that goes on on the query client rather than in the view that sent
// it: a view of the same subject shown again while it goes on knows that it
// runs, and waits for it instead of sending it a second time. The query
// client is emptied at sign-out and sign-in, so a write is never seen by
// another identity's views; keys carry the storage scope besides.
import { useIsMutating, useMutation, type MutationKey } from '@tanstack/react-query';

export interface SharedWrite<V, R> {
  /** Sends the write; resolves or fails with it, even when the view has gone meanwhile. */
  send(variables: V): Promise<R>;
  /** A write of this key runs, from this view or an earlier one. */
  running: boolean;
}

export function useSharedWrite<V, R>(key: MutationKey, write: (variables: V) => Promise<R>): SharedWrite<V, R> {
  const { mutateAsync } = useMutation({ mutationKey: key, mutationFn: write });
  const running = useIsMutating({ mutationKey: key }) > 0;
  return { send: mutateAsync, running };
}
