// The exactly-once submission of one target's publication, as the forms use it.
// A submission runs on the query client, not in the form: a form shown again
// while its target's submission is under way (another account chosen and this
// one again) waits for it instead of sending the stored request a second time.
import { useEffect, useMemo, useState } from 'react';

import { useSharedWrite } from '../api/useSharedWrite';
import { failureText } from '../foundation/failureText';
import { sessionRequestStore, submitOnce } from './exactlyOnce';
import { publicationService, type Publication, type PublicationRequest } from './publicationService';

export const SUBMIT_FALLBACK = '发布请求未得到确认，请重试';

export interface SubmissionEvents {
  /** The service made the publication. */
  onSubmitted(publication: Publication): void;
  /** The service refused the request with this status. */
  onRefused?(status: number): void;
  /** A submission is under way (the dialog must stay open). */
  onBusy(busy: boolean): void;
}

export interface PublicationSubmission {
  /** A request of this target is stored and not yet confirmed. */
  pending: boolean;
  /** A submission is under way; `resending` while it resends a stored request. */
  running: boolean;
  resending: boolean;
  /** The last failure of this target's submission (kept when a refusal brought a new revision). */
  error: string | null;
  /** Sends the stored request, else the one `build` makes. */
  submit(build: () => PublicationRequest): Promise<void>;
  /** Sends the stored request again, unchanged. */
  resend(): Promise<void>;
}

/** Submissions to one target, its request stored under `key` (null while no target is chosen). */
export function usePublicationSubmission(contentId: string, key: string | null, events: SubmissionEvents): PublicationSubmission {
  const store = useMemo(() => sessionRequestStore(), []);
  // A submission of this target that an earlier form started may still run.
  const submission = useSharedWrite(
    ['publication-submission', key],
    ({ target, build }: { target: string; build: () => PublicationRequest }) =>
      submitOnce(store, target, build, (request) => publicationService.submit(contentId, request)),
  );
  // Whether this form's running submission started from a stored request:
  // the form's own first attempt keeps showing the form until it is answered.
  const [own, setRunning] = useState<'new' | 'stored' | null>(null);
  const running = own ?? (submission.running ? 'stored' : null);
  const [failure, setFailure] = useState<string | null>(null);
  const [, setRead] = useState(0);
  const { onBusy } = events;

  useEffect(() => {
    onBusy(running !== null);
    // A form that goes away (another account chosen) no longer holds the dialog.
    return () => onBusy(false);
  }, [onBusy, running]);

  const submit = async (build: () => PublicationRequest) => {
    if (key === null || running !== null) return;
    setRunning(store.read(key) === null ? 'new' : 'stored');
    setFailure(null);
    const outcome = await submission.send({ target: key, build });
    setRunning(null);
    setRead((count) => count + 1);
    if (outcome.kind === 'submitted') {
      events.onSubmitted(outcome.publication);
      return;
    }
    setFailure(failureText(outcome.error, SUBMIT_FALLBACK));
    if (outcome.kind === 'refused') events.onRefused?.(outcome.error.status);
  };

  const resend = async () => {
    const stored = key === null ? null : store.read(key);
    // Gone meanwhile (confirmed in another tab): show the form again.
    if (stored === null) setRead((count) => count + 1);
    else await submit(() => stored as PublicationRequest);
  };

  return {
    resend,
    pending: key !== null && running !== 'new' && store.read(key) !== null,
    running: running !== null,
    resending: running === 'stored',
    error: failure,
    submit,
  };
}
