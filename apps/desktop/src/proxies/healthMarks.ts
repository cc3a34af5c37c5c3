// This device's health marks of proxies: whether the last local test through
// a proxy got through. Kept in memory for the life of the page, keyed by id
// and revision (an edit starts afresh), never sent to the service.
import { useSyncExternalStore } from 'react';

import type { HealthStatus, ProxyRecord } from '../api/records/proxyRecord';

type Mark = Exclude<HealthStatus, 'unknown'>;

export class HealthMarks {
  private marks = new Map<string, Mark>();
  private version = 0;
  private listeners = new Set<() => void>();

  private static key(proxy: Pick<ProxyRecord, 'id' | 'revision'>): string {
    return `${proxy.id}:${proxy.revision}`;
  }

  set(proxy: Pick<ProxyRecord, 'id' | 'revision'>, mark: Mark): void {
    this.marks.set(HealthMarks.key(proxy), mark);
    this.version += 1;
    for (const listener of this.listeners) listener();
  }

  statusOf(proxy: Pick<ProxyRecord, 'id' | 'revision'>): HealthStatus {
    return this.marks.get(HealthMarks.key(proxy)) ?? 'unknown';
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): number => this.version;
}

/** The page's one table of marks. */
export const proxyHealthMarks = new HealthMarks();

/** Re-renders the caller whenever a mark changes; returns the table. */
export function useHealthMarks(marks: HealthMarks = proxyHealthMarks): { marks: HealthMarks; version: number } {
  const version = useSyncExternalStore(marks.subscribe, marks.snapshot);
  return { marks, version };
}
