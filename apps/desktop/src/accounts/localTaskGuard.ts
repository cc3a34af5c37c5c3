// The local task guard: keeps local browser work (account starts and stops,
// disposable sessions, local automation runs), identity changes (sign-out,
// organisation switch, leaving the program) and the update installation from
// overlapping. Everything runs on the page's one event loop, so plain fields
// suffice; one guard serves the whole page.

export const INSTALLING_MESSAGE = '正在安装更新，请稍后启动本机任务';
export const SWITCHING_MESSAGE = '正在切换账号或关闭客户端，请稍后操作';
export const TASKS_RUNNING_MESSAGE = '请先完成本机任务，再切换账号或关闭客户端。';
/** Said after TASKS_RUNNING_MESSAGE while the only tasks are ones no row shows. */
export const UNSEEN_TASKS_NOTE = '（正在后台保存已关闭浏览器的账号数据，稍后即可操作）';

export class LocalTaskGuard {
  private installing = false;
  private switching = false;
  private running = 0;
  /** Tasks that no view shows (background settlements); the refusal of a switch says so. */
  private unseen = 0;

  /** Fails while an update installs, else while an identity change runs. */
  check(): void {
    if (this.installing) throw new Error(INSTALLING_MESSAGE);
    if (this.switching) throw new Error(SWITCHING_MESSAGE);
  }

  /** Counts one more running task (`unseen`: one no view shows); the returned function ends it (once). */
  beginTask(unseen = false): () => void {
    this.check();
    this.running += 1;
    if (unseen) this.unseen += 1;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.running -= 1;
      if (unseen) this.unseen -= 1;
    };
  }

  /** Runs `work` as one local task, ending it whatever the outcome. */
  async runTask<T>(work: () => Promise<T>, unseen = false): Promise<T> {
    const end = this.beginTask(unseen);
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
    if (this.tasksRunning()) {
      // A task the user can see on a row explains itself; one in the background is named.
      throw new Error(this.unseen === this.running ? TASKS_RUNNING_MESSAGE + UNSEEN_TASKS_NOTE : TASKS_RUNNING_MESSAGE);
    }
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
