// A message about one thing (an account, a proxy): its name first, then the
// message as it came.
import { CloseIcon } from './icons';
import './SubjectAlert.css';

export interface SubjectAlertProps {
  /** The name of what the message is about; left out when unknown. */
  subject?: string;
  message: string;
  /** "error" (role alert) or "notice" (role status). */
  tone?: 'error' | 'notice';
  className?: string;
  /** Offers a button that closes the message. */
  onClose?: () => void;
}

export function SubjectAlert({ subject, message, tone = 'error', className, onClose }: SubjectAlertProps) {
  const classes = ['alert', tone === 'error' ? 'alert-error' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <div className={classes} role={tone === 'error' ? 'alert' : 'status'}>
      {subject ? <strong className="alert-subject">{subject}</strong> : null}
      <span className="alert-text" title={message}>
        {message}
      </span>
      {onClose ? (
        <button type="button" className="icon-btn alert-close" aria-label="关闭提示" onClick={onClose}>
          <CloseIcon width={14} height={14} />
        </button>
      ) : null}
    </div>
  );
}
