// The time a start may take as a whole. Each service request gives up on its
// own after a while, but a start makes several in a row: with the service
// silent the row would say "处理中" for minutes. The clock stands still while
// the profile downloads (a large profile takes what it takes; the transfer has
// limits of its own).
//
// When the time is up the start gives up the step under way: a service
// request is aborted (each takes the limit's signal); a shell command cannot
// be, so its answer is waited for a while, and one that answers later still
// is undone when it does. Then the start undoes what it did (the browser
// stopped, the lease given back), each undo waited for a short while only,
// and fails with the page's usual failure text. All of it within the wind-down
// after the limit, so the failure shows at a known time whatever the service
// and the shell do; what an undo leaves unfinished goes on without the start,
// or falls to the lease keeper.
import type { Timers } from '../../foundation/timers';

export const START_TIME_LIMIT_MS = 60_000;
/** After the time is up, the start has this much longer to give up its step and undo what it did. */
export const WIND_DOWN_MS = 15_000;
/** The longest wait for one undo step of a failed start (browser stop, lease release). */
export const UNDO_STEP_MS = 5_000;

/** Resolves true when `work` settles within `milliseconds`, false when it has not by then. */
export function settlesWithin(timers: Timers, work: Promise<unknown>, milliseconds: number): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    const timer = Number.isFinite(milliseconds) ? timers.setTimeout(() => resolve(false), Math.max(0, milliseconds)) : null;
    const done = () => {
      if (timer !== null) timers.clearTimeout(timer);
      resolve(true);
    };
    work.then(done, done);
  });
}

export class StartTimeLimit {
  private left: number;
  private since = 0;
  private timer: unknown = null;
  private passedAt: number | null = null;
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

  /** Aborted when the time is up: the start's service requests take it. */
  get signal(): AbortSignal {
    return this.controller.signal;
  }

  /** The start's failure once the time is up, else null. */
  get failure(): Error | null {
    return this.signal.aborted ? (this.signal.reason as Error) : null;
  }

  /** Fails once the time is up, so that no further step begins. */
  check(): void {
    this.signal.throwIfAborted();
  }

  /** `work`, given up when the time is up: for steps that leave nothing to undo. */
  race<T>(work: Promise<T>): Promise<T> {
    return Promise.race([work, this.passed]);
  }

  /**
   * A shell command within the limit. When the time is up first, its answer
   * is waited for within the wind-down and the start fails (what the command
   * did is undone with the rest of the start); an answer that comes later
   * still is handed to `undoLate`.
   */
  async shell<T>(work: Promise<T>, undoLate?: (result: T) => Promise<unknown>): Promise<T> {
    try {
      return await this.race(work);
    } catch (error) {
      const failure = this.failure;
      if (failure === null) throw error;
      const answered = await settlesWithin(this.timers, work, this.windDownLeft());
      if (!answered && undoLate) work.then(undoLate).catch(() => undefined);
      throw failure;
    }
  }

  /** Waits for one undo step a short while (less once the wind-down runs out); it goes on unwatched after. */
  async undo(work: Promise<unknown>): Promise<void> {
    await settlesWithin(
      this.timers,
      work.catch(() => undefined),
      Math.min(UNDO_STEP_MS, this.windDownLeft()),
    );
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

  private windDownLeft(): number {
    return this.passedAt === null ? Infinity : this.passedAt + WIND_DOWN_MS - this.timers.now();
  }

  private run(): void {
    if (this.signal.aborted || this.left <= 0) return;
    this.since = this.timers.now();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.passedAt = this.timers.now();
      this.controller.abort(new DOMException('The start took too long.', 'TimeoutError'));
    }, this.left);
  }

  private halt(): void {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.left -= this.timers.now() - this.since;
  }
}
