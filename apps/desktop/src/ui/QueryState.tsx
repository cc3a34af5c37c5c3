// A read from the service as a page shows it: the loading line, the failure
// with a button that reads again, the empty state, or what its data shows.
import type { ReactNode } from 'react';

import { failureText } from '../foundation/failureText';
import './QueryState.css';
import { ErrorText } from './ErrorText';
import { MessageSlot, type MessageRoom } from './MessageSlot';

/** What these states read of a query (a TanStack query result has it all). */
export interface QueryView<T> {
  isPending: boolean;
  isError: boolean;
  isFetching?: boolean;
  error: unknown;
  data: T | undefined;
  refetch(): unknown;
}

/** The text of a failed read that carries none of its own. */
export const READ_FAILED = '操作失败，请重试';

interface RetryButton {
  /** The retry button's label, "重试" unless given. */
  retryLabel?: string;
  /** Retry disabled, while the read runs again. */
  busy?: boolean;
}

export interface QueryFailureProps extends RetryButton {
  text: string;
  onRetry(): void;
  /** The area's state box. */
  className?: string;
  /** A small retry button. */
  compact?: boolean;
  /** Lines above the alert: a heading, a hint. */
  heading?: ReactNode;
  /** Buttons that stand beside the retry button. */
  actions?: ReactNode;
}

/** A failed read as a box: the alert with its text, the retry button under it. */
export function QueryFailure({
  text,
  onRetry,
  className,
  compact = false,
  heading,
  actions,
  retryLabel = '重试',
  busy,
}: QueryFailureProps) {
  const retry = (
    <button type="button" className={compact ? 'btn btn-sm' : 'btn'} disabled={busy} onClick={onRetry}>
      {retryLabel}
    </button>
  );
  return (
    <div className={className}>
      {heading}
      <ErrorText>{text}</ErrorText>
      {actions ? (
        <div className="query-actions">
          {retry}
          {actions}
        </div>
      ) : (
        retry
      )}
    </div>
  );
}

export interface RetryAlertProps extends RetryButton {
  text: ReactNode;
  /** Without it the bar has no retry button (the failure cannot be retried). */
  onRetry?: () => void;
  /** "warning" for a failed refresh while the earlier data stays on show. */
  tone?: 'error' | 'warning';
  className?: string;
}

/** A failure as one alert bar: its text and a small retry button inside. */
export function RetryAlert({ text, onRetry, tone = 'error', className, retryLabel = '重试', busy }: RetryAlertProps) {
  return (
    <div className={className ? `alert alert-${tone} ${className}` : `alert alert-${tone}`} role="alert">
      <span className="alert-text" title={typeof text === 'string' ? text : undefined}>
        {text}
      </span>
      {onRetry ? (
        <button type="button" className="btn btn-sm" disabled={busy} onClick={onRetry}>
          {retryLabel}
        </button>
      ) : null}
    </div>
  );
}

export interface QueryStateProps<T> {
  query: QueryView<T>;
  /** The loading text, e.g. "正在加载内容…". */
  loading: ReactNode;
  /** The failure's text when it carries none of its own. */
  failure?: string;
  /** The area's class of the loading line, and of the failure box unless `failureClassName` is given. */
  className?: string;
  failureClassName?: string;
  /** The failure as one alert bar (`RetryAlert`) instead of a box. */
  inline?: boolean;
  /** A small retry button in the box. */
  compact?: boolean;
  /** Lines above the failure's alert in the box. */
  heading?: ReactNode;
  retryLabel?: string;
  /** Retry disabled while the query reads again. */
  retryWhileFetching?: boolean;
  /** A failed refresh leaves the data it had on show (the page tells of it itself); otherwise the failure replaces it. */
  keepData?: boolean;
  /**
   * With `keepData`: a failed refresh is told over the top of the data it left
   * on show (a `MessageSlot`, so no row moves), as a warning bar with the
   * retry; its text is `refreshFailure`, else the failure's own (or `failure`).
   */
  showRefreshFailure?: boolean;
  refreshFailure?: string;
  /** Another message of the page (an action's failure), floated with the refresh failure over the content. */
  notice?: ReactNode;
  /** The messages keep a line of their own above the content (`MessageSlot`'s `reserve`) instead of floating over it. */
  reserveMessages?: MessageRoom;
  /** Shown instead of the content when given: the caller passes it only when the data has nothing to show. */
  empty?: ReactNode;
  /** The content, or the function that makes it from the data; without it nothing shows once the data is there. */
  children?: ReactNode | ((data: T) => ReactNode);
}

/**
 * The query's loading line (role "status") while nothing has been read; its
 * failure with a button that reads again; `empty`, when given, once read; else
 * the content made from its data.
 */
export function QueryState<T>(props: QueryStateProps<T>) {
  const { query, failure = READ_FAILED, keepData = false, notice } = props;
  const refreshFailed = props.showRefreshFailure === true && query.isError && keepData && query.data !== undefined;
  const content = <QueryStateContent {...props} />;
  if (!props.showRefreshFailure && notice === undefined) return content;
  return (
    <>
      <MessageSlot reserve={props.reserveMessages}>
        {notice}
        {refreshFailed ? (
          <RetryAlert
            tone="warning"
            className={props.failureClassName}
            text={props.refreshFailure ?? failureText(query.error, failure)}
            onRetry={() => void query.refetch()}
            retryLabel={props.retryLabel}
            busy={props.retryWhileFetching ? query.isFetching : undefined}
          />
        ) : null}
      </MessageSlot>
      {content}
    </>
  );
}

function QueryStateContent<T>(props: QueryStateProps<T>) {
  const { query, loading, failure = READ_FAILED, className, inline = false, keepData = false, empty, children } = props;
  if (query.isPending) {
    return (
      <p className={className} role="status">
        {loading}
      </p>
    );
  }
  if (query.isError && !(keepData && query.data !== undefined)) {
    const text = failureText(query.error, failure);
    const onRetry = () => void query.refetch();
    const busy = props.retryWhileFetching ? query.isFetching : undefined;
    if (inline)
      return <RetryAlert text={text} onRetry={onRetry} className={props.failureClassName} retryLabel={props.retryLabel} busy={busy} />;
    return (
      <QueryFailure
        text={text}
        onRetry={onRetry}
        className={props.failureClassName ?? className}
        compact={props.compact}
        heading={props.heading}
        retryLabel={props.retryLabel}
        busy={busy}
      />
    );
  }
  if (query.data === undefined) return null;
  const shown =
    empty !== undefined && empty !== null && empty !== false ? empty : typeof children === 'function' ? children(query.data) : children;
  return <>{shown}</>;
}
