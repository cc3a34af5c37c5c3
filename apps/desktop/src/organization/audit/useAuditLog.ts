// The audit log's list state: filters, the current page of events, the
// cursors of the pages seen, and a request counter so that only the latest
// request's answer is ever shown.
import { useCallback, useEffect, useRef, useState } from 'react';

import { auditApi, type AuditEvent } from './auditRecords';
import { auditQuery, NO_FILTERS, type AuditFilters } from './auditQuery';
import { failureText } from '../../foundation/failureText';

const LOAD_FAILED = '无法读取操作记录';

export interface AuditLog {
  filters: AuditFilters;
  setFilters(change: Partial<AuditFilters>): void;
  clearFilters(): void;
  events: AuditEvent[];
  page: number;
  nextCursor: string;
  loading: boolean;
  error: string | null;
  /** Whether loading again can help (an inverted date range cannot). */
  retryable: boolean;
  nextPage(): void;
  previousPage(): void;
  reload(): void;
}

export function useAuditLog(): AuditLog {
  const [filters, setFilterState] = useState<AuditFilters>(NO_FILTERS);
  const [events, setEvents] = useState<AuditEvent[]>([]);
  const [page, setPage] = useState(0);
  const [cursors, setCursors] = useState<string[]>(['']);
  const [nextCursor, setNextCursor] = useState('');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [retryable, setRetryable] = useState(true);
  const counter = useRef(0);

  const load = useCallback((current: AuditFilters, index: number, cursor: string) => {
    const mine = ++counter.current;
    setPage(index);
    const built = auditQuery(current, cursor);
    if ('error' in built) {
      setError(built.error);
      setRetryable(false);
      setLoading(false);
      return;
    }
    setRetryable(true);
    setLoading(true);
    setError(null);
    auditApi.events(built.query).then(
      (answer) => {
        if (counter.current !== mine) return;
        setEvents(answer.items ?? []);
        setNextCursor(answer.nextCursor ?? '');
        setLoading(false);
      },
      (failure: unknown) => {
        if (counter.current !== mine) return;
        setError(failureText(failure, LOAD_FAILED));
        setLoading(false);
      },
    );
  }, []);

  // Every change of a filter starts again at page 0 with no events.
  useEffect(() => {
    setEvents([]);
    setCursors(['']);
    setNextCursor('');
    load(filters, 0, '');
  }, [filters, load]);

  // Answers that arrive after the page went away change nothing.
  useEffect(() => () => void ++counter.current, []);

  return {
    filters,
    setFilters: (change) => setFilterState((current) => ({ ...current, ...change })),
    clearFilters: () => setFilterState(NO_FILTERS),
    events,
    page,
    nextCursor,
    loading,
    error,
    retryable,
    nextPage: () => {
      if (!nextCursor || loading) return;
      const kept = [...cursors.slice(0, page + 1), nextCursor];
      setCursors(kept);
      load(filters, page + 1, nextCursor);
    },
    previousPage: () => {
      if (page === 0 || loading) return;
      load(filters, page - 1, cursors[page - 1] ?? '');
    },
    reload: () => load(filters, page, cursors[page] ?? ''),
  };
}
