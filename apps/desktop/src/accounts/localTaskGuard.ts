// The local task guard: keeps local browser work (account starts and stops,
// disposable sessions, local automation runs), identity changes (sign-out,
// organisation switch, leaving the program) and the update installation from
// overlapping. Everything runs on the page's one event loop, so plain fields
// suffice; one guard serves the whole page.

export const INSTALLING_MESSAGE = '正在安装更新，请稍后启动本机任务';
export const SWITCHING_MESSAGE = '正在切换账号或关闭客户端，请稍后操作';
export const TASKS_RUNNING_MESSAGE = '请先完成本机任务，再切换账号或关闭客户端。';

export class LocalTaskGuard {
  private installing = false;
  private switching = false;
  private running = 0;

  /** Fails while an update installs, else while an identity change runs. */
  check(): void {
    if (this.installing) throw new Error(INSTALLING_MESSAGE);
    if (this.switching) throw new Error(SWITCHING_MESSAGE);
  }

  /** Counts one more running task; the returned function ends it (once). */
  beginTask(): () => void {
    this.check();
    this.running += 1;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.running -= 1;
    };
  }

  /** Runs `work` as one local task, ending it whatever the outcome. */
  async runTask<T>(work: () => Promise<T>): Promise<T> {
    const end = this.beginTask();
    try {
      return await work();
    } finally {
      end();
    }
  }

  tasksRunning(): boolean {
    return this.running > 0;
  }

  /**
   * Begins an identity change (account switch or leaving): refused while an
   * update installs, another change runs or local tasks run. Returns the
   * function that ends the change.
   */
  beginSwitching(): () => void {
    this.check();
    if (this.tasksRunning()) throw new Error(TASKS_RUNNING_MESSAGE);
    this.switching = true;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.switching = false;
    };
  }

  /** The update installation sets this before it begins and clears it after. */
  setInstalling(value: boolean): void {
    this.installing = value;
  }
}

/** The page's one guard. */
export const localTaskGuard = new LocalTaskGuard();
