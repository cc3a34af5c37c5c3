// How a workbench query reads while it has nothing to show: loading, or its
// failure with a retry.
import type { ReactNode } from 'react';

import { aiFailureText } from './submission';

export function RetryAlert({ error, onRetry, label = '重试' }: { error: unknown; onRetry(): void; label?: string }) {
  return (
    <div className="alert alert-error ai-retry" role="alert">
      <span>{aiFailureText(error)}</span>
      <button type="button" className="btn btn-sm" onClick={onRetry}>
        {label}
      </button>
    </div>
  );
}

interface QueryLike {
  isPending: boolean;
  isError: boolean;
  data: unknown;
  error: unknown;
  refetch(): unknown;
}

/** The loading line or the failure of a query without data; null once it has data. */
export function queryStatus(query: QueryLike, loadingText: string): ReactNode {
  if (query.isPending) {
    return (
      <p className="ai-muted" role="status">
        {loadingText}
      </p>
    );
  }
  if (query.isError && query.data === undefined) return <RetryAlert error={query.error} onRetry={() => void query.refetch()} />;
  return null;
}
