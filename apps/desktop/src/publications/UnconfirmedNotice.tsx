// A request the service has not answered definitively: it is only ever resent
// unchanged, never rebuilt.
import type { PublicationSubmission } from './usePublicationSubmission';
import { ErrorText } from '../ui/ErrorText';

export function UnconfirmedNotice({ text, submission }: { text: string; submission: PublicationSubmission }) {
  return (
    <div className="publish-unconfirmed">
      <p className="alert alert-warning" role="status">
        {text}
      </p>
      {submission.error ? <ErrorText>{submission.error}</ErrorText> : null}
      <button type="button" className="btn btn-primary" disabled={submission.running} onClick={() => void submission.resend()}>
        {submission.resending ? '确认中…' : '查询提交结果 / 重试原请求'}
      </button>
    </div>
  );
}
