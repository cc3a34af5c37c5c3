// A message about one thing (an account, a proxy): its name first, then the
// message as it came.
import './SubjectAlert.css';

export interface SubjectAlertProps {
  /** The name of what the message is about; left out when unknown. */
  subject?: string;
  message: string;
  /** "error" (role alert) or "notice" (role status). */
  tone?: 'error' | 'notice';
  className?: string;
}

export function SubjectAlert({ subject, message, tone = 'error', className }: SubjectAlertProps) {
  const classes = ['alert', tone === 'error' ? 'alert-error' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <p className={classes} role={tone === 'error' ? 'alert' : 'status'}>
      {subject ? <strong className="alert-subject">{subject}</strong> : null}
      <span>{message}</span>
    </p>
  );
}
