// The starts that failed after taking a lease, by account, with the time each
// failure was told. Such a start undid itself (its browser stopped, its lease
// given back, or kept for the keeper when the service did not answer), but a
// list read before that time may still show the account held by this device;
// the account list shows the account as it was before the start instead,
// until a later start of the account succeeds.

export class UndoneStarts {
  private published: ReadonlyMap<string, number> = new Map();
  private readonly listeners = new Set<() => void>();

  /** The account's start failed after taking a lease, and told so at `at` (ms since the epoch). */
  record(accountId: string, at: number): void {
    this.published = new Map(this.published).set(accountId, at);
    this.tell();
  }

  /** A start of the account succeeded: a list read before it no longer stands for an undone one. */
  clear(accountId: string): void {
    if (!this.published.has(accountId)) return;
    const next = new Map(this.published);
    next.delete(accountId);
    this.published = next;
    this.tell();
  }

  /** When the account's last undone start told its failure, if one did (the same map until it changes). */
  all(): ReadonlyMap<string, number> {
    return this.published;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private tell(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's one table of undone starts. */
export const undoneStarts = new UndoneStarts();
