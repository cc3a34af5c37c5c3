// The image studio's submission: the request is stored (local storage, per
// user and organisation) before it is sent and stays there until the service
// has decided on it (an answer, or its own refusal of the request), so a
// reload or a retry resends the same request with the same "idempotencyKey".
// A submission goes on on the query client: the studio closed and opened
// again while it goes on waits for it instead of sending the request again.
import { useState } from 'react';

import { isServiceRefusal } from '../../api/keptRequestIds';
import { useSharedWrite } from '../../api/useSharedWrite';
import type { ImageOperation, OperationRequest } from '../aiRecords';
import { aiApi } from '../aiService';
import { pendingOperation } from '../aiStorage';
import { aiFailureText } from '../submission';

export function useStudioSubmission(scope: string, onSubmitted: (operation: ImageOperation) => void) {
  const submission = useSharedWrite(['ai-operation-submission', scope], (request: OperationRequest) => aiApi.submitOperation(request));
  const [own, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPendingState] = useState(() => pendingOperation.read(scope));
  const submitting = own || submission.running;

  const setPending = (request: OperationRequest | null) => {
    pendingOperation.write(scope, request);
    setPendingState(request);
  };

  /** Sends the pending request, else the one `fresh` makes. */
  const submit = async (fresh: () => OperationRequest) => {
    if (submitting) return;
    const request = pending ?? fresh();
    setPending(request);
    setSubmitting(true);
    setError(null);
    try {
      const operation = await submission.send(request);
      setPending(null);
      onSubmitted(operation);
    } catch (failure) {
      setError(aiFailureText(failure));
      if (isServiceRefusal(failure)) setPending(null);
    } finally {
      setSubmitting(false);
    }
  };

  return { pending, submitting, error, submit };
}
