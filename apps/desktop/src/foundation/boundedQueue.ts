// Work that arrives over time, run with at most a few pieces under way at
// once: requests to one host wait here, in order, rather than in the
// browser's queue of connections, where each request's time limit would run
// out before it was even sent. Background work (polls) yields to work run
// first (a user's action, a synchronisation) and never takes the last
// places, so such work starts at once or as soon as one piece ends.

/** A piece waiting for a place: started, or dropped with a reason. */
interface Waiting {
  start(): void;
  drop(reason: unknown): void;
}

/** First in, first out, each taken in constant time (a long queue is not shifted piece by piece). */
class Line {
  private items: Waiting[] = [];
  private head = 0;

  get length(): number {
    return this.items.length - this.head;
  }

  push(item: Waiting): void {
    this.items.push(item);
  }

  /** Takes every item at once. */
  takeAll(): Waiting[] {
    const items = this.items.slice(this.head);
    this.items = [];
    this.head = 0;
    return items;
  }

  take(): Waiting | undefined {
    if (this.head >= this.items.length) return undefined;
    const item = this.items[this.head];
    this.head += 1;
    if (this.head * 2 >= this.items.length) {
      this.items = this.items.slice(this.head);
      this.head = 0;
    }
    return item;
  }
}

export class BoundedQueue {
  private running = 0;
  private runningInBackground = 0;
  private readonly first = new Line();
  private readonly background = new Line();

  /**
   * `limit`: pieces under way at once; `backgroundLimit`: how many of them
   * may be background work.
   */
  constructor(
    private readonly limit: number,
    private readonly backgroundLimit: number = limit,
  ) {}

  /** Runs `work` ahead of every background piece waiting; it may take any free place. */
  run<T>(work: () => Promise<T>): Promise<T> {
    return this.enqueue(this.first, work, false);
  }

  /** Runs `work` after the background work queued before it, within the background's places. */
  runInBackground<T>(work: () => Promise<T>): Promise<T> {
    return this.enqueue(this.background, work, true);
  }

  /** Pieces waiting for a place. */
  get waiting(): number {
    return this.first.length + this.background.length;
  }

  /** Drops every piece still waiting for a place: none of them runs, each fails with `reason`. Those under way go on. */
  dropWaiting(reason: unknown): void {
    for (const piece of [...this.first.takeAll(), ...this.background.takeAll()]) piece.drop(reason);
  }

  private enqueue<T>(line: Line, work: () => Promise<T>, inBackground: boolean): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        this.running += 1;
        if (inBackground) this.runningInBackground += 1;
        const done = () => {
          this.running -= 1;
          if (inBackground) this.runningInBackground -= 1;
          this.startWaiting();
        };
        new Promise<T>((begun) => begun(work())).then(resolve, reject).finally(done);
      };
      line.push({ start, drop: reject });
      this.startWaiting();
    });
  }

  private startWaiting(): void {
    while (this.running < this.limit) {
      const next = this.first.take() ?? (this.runningInBackground < this.backgroundLimit ? this.background.take() : undefined);
      if (!next) return;
      next.start();
    }
  }
}
