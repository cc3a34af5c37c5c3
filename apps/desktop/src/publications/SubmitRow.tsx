// The end of a publish form: the last submission's failure and "确认发布".
import type { PublicationSubmission } from './usePublicationSubmission';
import { ErrorText } from '../ui/ErrorText';

export function SubmitRow({ submission, valid }: { submission: PublicationSubmission; valid: boolean }) {
  return (
    <>
      {submission.error ? <ErrorText>{submission.error}</ErrorText> : null}
      <div className="publish-actions">
        <button type="submit" className="btn btn-primary" disabled={!valid || submission.running}>
          确认发布
        </button>
      </div>
    </>
  );
}
