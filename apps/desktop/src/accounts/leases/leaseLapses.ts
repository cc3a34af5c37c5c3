// The browsers closed because their lease could not be renewed: by the shell,
// when no heartbeat reached the service for the shell's whole lease time (the
// shell only reports such a browser as exited; the keeper loop knows when it
// last kept each browser's lease alive, and an exit after the shell's
// deadline had passed is this one), or by the heartbeat sweep, when the
// service refused the lease or it expired. The account list tells the person
// until they close the message or start the account again, and offers no
// stop for such a lease while it is still stored (its stop flow waiting for
// the service): no browser uses it any more.

/** How long the shell keeps a browser after its lease's last renewal. */
export const SHELL_LEASE_MS = 60_000;

export const LEASE_LAPSE_MESSAGE = '租约无法续期，浏览器已被关闭';

export class LeaseLapses {
  private published: readonly string[] = [];
  /** By account, the session of the last browser closed for its lease. */
  private readonly closedSessions = new Map<string, string>();
  private readonly listeners = new Set<() => void>();

  /** The account's browser of `sessionId` was closed for its lease: the latest first. */
  report(accountId: string, sessionId: string): void {
    this.closedSessions.set(accountId, sessionId);
    this.publish([accountId, ...this.published.filter((id) => id !== accountId)]);
  }

  /** Whether `lease` is one whose browser was closed for it: a lease no browser uses any more. */
  closedFor(lease: { accountId: string; sessionId: string }): boolean {
    return this.closedSessions.get(lease.accountId) === lease.sessionId;
  }

  /** The person closed the message, or starts the account again. */
  dismiss(accountId: string): void {
    if (this.published.includes(accountId)) this.publish(this.published.filter((id) => id !== accountId));
  }

  /** The accounts reported, the latest first (the same array until it changes). */
  accounts(): readonly string[] {
    return this.published;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private publish(accounts: readonly string[]): void {
    this.published = accounts;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's one list of lapsed leases. */
export const leaseLapses = new LeaseLapses();
