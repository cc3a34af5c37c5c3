// The end of a publish form: the last submission's failure and "确认发布".
import type { PublicationSubmission } from './usePublicationSubmission';

export function SubmitRow({ submission, valid }: { submission: PublicationSubmission; valid: boolean }) {
  return (
    <>
      {submission.error ? (
        <p className="alert alert-error" role="alert">
          {submission.error}
        </p>
      ) : null}
      <div className="publish-actions">
        <button type="submit" className="btn btn-primary" disabled={!valid || submission.running}>
          确认发布
        </button>
      </div>
    </>
  );
}
