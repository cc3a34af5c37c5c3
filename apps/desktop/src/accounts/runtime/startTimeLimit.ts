// The time a start may take as a whole. Each service request gives up on its
// own after a while, but a start makes several in a row, and its failure path
// gives the lease back through yet another: with the service silent the row
// would say "处理中" for minutes. The clock stands still while the profile
// downloads (a large profile takes what it takes; the transfer has limits of
// its own). When the time is up the start fails at once with the page's usual
// failure text, and no further step begins: the step under way ends, then
// the start undoes what it did as any failed start does.
import type { Timers } from '../../foundation/timers';

export const START_TIME_LIMIT_MS = 60_000;

export class StartTimeLimit {
  private left: number;
  private since = 0;
  private timer: unknown = null;
  private readonly controller = new AbortController();
  /** Rejects when the time is up. */
  readonly passed: Promise<never>;

  constructor(
    private readonly timers: Timers,
    limitMs = START_TIME_LIMIT_MS,
  ) {
    this.left = limitMs;
    const { signal } = this.controller;
    this.passed = new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(signal.reason as Error), { once: true }));
    // Nobody may be waiting on it when the start ends in time.
    this.passed.catch(() => undefined);
    this.run();
  }

  /** Fails once the time is up, so that no further step begins. */
  check(): void {
    this.controller.signal.throwIfAborted();
  }

  /** Runs `work` with the clock stopped. */
  async paused<T>(work: () => Promise<T>): Promise<T> {
    this.halt();
    try {
      return await work();
    } finally {
      this.run();
    }
  }

  /** Stops the clock for good. */
  end(): void {
    this.halt();
    this.left = 0;
  }

  private run(): void {
    if (this.controller.signal.aborted || this.left <= 0) return;
    this.since = this.timers.now();
    this.timer = this.timers.setTimeout(
      () => this.controller.abort(new DOMException('The start took too long.', 'TimeoutError')),
      this.left,
    );
  }

  private halt(): void {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.left -= this.timers.now() - this.since;
  }
}
