// The accounts whose start runs on this page now. The keeper loop leaves
// them alone: a lease an earlier run left must not be settled while a start
// of the same account is on its way to a lease of its own.

class StartsUnderWay {
  private readonly counts = new Map<string, number>();

  /** Runs `work` with the account counted as starting. */
  async track<T>(accountId: string, work: () => Promise<T>): Promise<T> {
    this.counts.set(accountId, (this.counts.get(accountId) ?? 0) + 1);
    try {
      return await work();
    } finally {
      const left = (this.counts.get(accountId) ?? 1) - 1;
      if (left > 0) this.counts.set(accountId, left);
      else this.counts.delete(accountId);
    }
  }

  has(accountId: string): boolean {
    return this.counts.has(accountId);
  }
}

/** The page's one table of starts under way. */
export const startsUnderWay = new StartsUnderWay();
