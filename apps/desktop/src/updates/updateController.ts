// The update controller: one per window. It decides when to look for a new
// release, when to remind, when to download by itself and when an
// installation may begin; the shell downloads, checks and installs.
import type { LocalTaskGuard } from '../accounts';
import type { DesktopInfo } from '../foundation/shellRecords';
import { isSupportedPlatform, UNSUPPORTED_MESSAGE, WEB_DESKTOP_INFO } from './platform';
import { autoDownloadStore, dismissal, reminderStore, shouldRemind } from './reminder';
import { offeredRelease, type CheckResult, type Phase, type Progress } from './updateRecords';
import { failureMessage } from '../foundation/failureText';
import type { Timers } from '../foundation/timers';

export const FIRST_CHECK_MS = 30_000;
export const FIRST_CHECK_SPREAD_MS = 10_000;
export const CHECK_PERIOD_MS = 360 * 60_000;
export const CHECK_PERIOD_SPREAD_MS = 10 * 60_000;

export const FAILED_MESSAGE = '更新操作失败，请重试';
export const TASKS_RUNNING_MESSAGE = '请先完成本机任务，再安装更新';
export const LEASES_REMAIN_MESSAGE = '请先完成本机任务，并在账号列表停止浏览器、同步账号数据后再安装更新';

export interface UpdateState {
  /** In the desktop window (else a plain browser: no checks, fallbacks for the commands). */
  desktop: boolean;
  info: DesktopInfo | null;
  result: CheckResult | null;
  phase: Phase;
  error: string | null;
  /** Milliseconds since the epoch of the last successful check. */
  lastCheckedAt: number | null;
  bannerVisible: boolean;
  autoDownload: boolean;
  progress: Progress;
}

/** What the controller uses of the world; tests hand in their own. */
export interface UpdateDependencies extends Pick<Timers, 'now' | 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval'> {
  desktop: boolean;
  desktopInfo(): Promise<DesktopInfo>;
  checkForRelease(info: DesktopInfo): Promise<CheckResult>;
  download(releaseId: string): Promise<unknown>;
  install(releaseId: string): Promise<unknown>;
  /** The installer download page: the shell's command, or a new tab outside the desktop. */
  openInstaller(): Promise<unknown>;
  /** Listens to the shell's download progress; resolves with the function that stops it. */
  listenProgress(handler: (progress: { downloaded: number; total: number | null }) => void): () => void;
  guard: LocalTaskGuard;
  /** The lease keeper's resume sweep. */
  resumeSweep(): Promise<void>;
  /** Whether the local lease store still holds any record. */
  leasesStored(): boolean;
  storage: Storage;
  random(): number;
}

export class UpdateController {
  private state: UpdateState;
  private readonly listeners = new Set<() => void>();
  /** One operation at a time: check, download or installation. */
  private busy = false;
  /** The release downloaded and waiting for installation, "" when none. */
  private readyRelease = '';
  /** The release last downloaded by itself: at most once per window life. */
  private autoDownloaded = '';

  constructor(private readonly deps: UpdateDependencies) {
    this.state = {
      desktop: deps.desktop,
      info: null,
      result: null,
      phase: 'idle',
      error: null,
      lastCheckedAt: null,
      bannerVisible: false,
      autoDownload: autoDownloadStore.read(deps.storage),
      progress: { downloaded: 0, total: 0 },
    };
  }

  getState = (): UpdateState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * Reads the desktop information; in the desktop also schedules the
   * automatic checks and listens to download progress. Returns the function
   * that stops both.
   */
  start(): () => void {
    void this.readInfo().catch((error: unknown) => this.update({ error: failureMessage(error) || FAILED_MESSAGE }));
    if (!this.deps.desktop) return () => undefined;
    const { deps } = this;
    const first = deps.setTimeout(() => void this.check(false), FIRST_CHECK_MS + deps.random() * FIRST_CHECK_SPREAD_MS);
    const every = deps.setInterval(() => void this.check(false), CHECK_PERIOD_MS + deps.random() * CHECK_PERIOD_SPREAD_MS);
    const stopListening = deps.listenProgress(({ downloaded, total }) => this.update({ progress: { downloaded, total: total ?? 0 } }));
    return () => {
      deps.clearTimeout(first);
      deps.clearInterval(every);
      stopListening();
    };
  }

  async check(manual: boolean): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.update(manual ? { phase: 'checking', error: null } : { phase: 'checking' });
    try {
      const info = await this.readInfo();
      if (!this.deps.desktop || info.osVersion === '' || !isSupportedPlatform(info.platform)) {
        throw new Error(UNSUPPORTED_MESSAGE);
      }
      const result = await this.deps.checkForRelease(info);
      if (result.release?.id !== this.readyRelease || result.status !== 'available') this.readyRelease = '';
      const offered = offeredRelease(result);
      const remind =
        offered !== null &&
        (manual || shouldRemind(offered.version, result.reminderLevel ?? 'normal', reminderStore.read(this.deps.storage), this.deps.now()));
      this.update({ result, lastCheckedAt: this.deps.now(), bannerVisible: remind });
    } catch (error) {
      if (manual) this.update({ error: failureMessage(error) || FAILED_MESSAGE });
    } finally {
      this.busy = false;
      this.update({ phase: this.readyRelease ? 'ready' : 'idle' });
    }
  }

  /** "稍后" (skip false) or "跳过此版本" (skip true); an important release cannot be skipped. */
  dismiss(skip: boolean): void {
    const release = offeredRelease(this.state.result);
    if (!release) return;
    const level = this.state.result?.reminderLevel ?? 'normal';
    if (skip && level === 'important') return;
    reminderStore.write(this.deps.storage, dismissal(release.version, level, skip, this.deps.now()));
    this.update({ bannerVisible: false });
  }

  async download(): Promise<void> {
    const release = this.state.result?.release;
    if (this.busy || !release) return;
    if (this.state.result?.status !== 'available' || !this.state.info?.autoUpdateSupported) {
      try {
        await this.deps.openInstaller();
      } catch (error) {
        this.update({ error: failureMessage(error) || FAILED_MESSAGE });
      }
      return;
    }
    this.busy = true;
    this.readyRelease = '';
    this.update({ phase: 'downloading', error: null, progress: { downloaded: 0, total: release.updaterSize ?? 0 } });
    try {
      await this.deps.download(release.id);
      this.readyRelease = release.id;
      this.busy = false;
      this.update({ phase: 'ready', bannerVisible: true });
    } catch (error) {
      this.busy = false;
      this.update({ phase: 'idle', error: failureMessage(error) || FAILED_MESSAGE });
    }
  }

  /** Installs the ready release once no local work can be lost; the shell then restarts the program. */
  async install(): Promise<void> {
    if (this.busy || !this.readyRelease) return;
    this.busy = true;
    this.update({ phase: 'installing', error: null });
    const { guard } = this.deps;
    let installingSet = false;
    try {
      guard.check();
      guard.setInstalling(true);
      installingSet = true;
      if (guard.tasksRunning()) throw new Error(TASKS_RUNNING_MESSAGE);
      await this.deps.resumeSweep();
      if (guard.tasksRunning() || this.deps.leasesStored()) throw new Error(LEASES_REMAIN_MESSAGE);
      await this.deps.install(this.readyRelease);
    } catch (error) {
      this.update({ phase: 'ready', error: failureMessage(error) || FAILED_MESSAGE });
    } finally {
      if (installingSet) guard.setInstalling(false);
      this.busy = false;
    }
  }

  setAutoDownload(on: boolean): void {
    autoDownloadStore.write(this.deps.storage, on);
    this.update({ autoDownload: on });
  }

  private async readInfo(): Promise<DesktopInfo> {
    const info = this.deps.desktop ? await this.deps.desktopInfo() : WEB_DESKTOP_INFO;
    this.update({ info });
    return info;
  }

  private update(change: Partial<UpdateState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
    this.downloadByItself();
  }

  /**
   * With the switch on, a visible banner for an "available" release that this
   * build can install, and nothing else under way: download it, once per
   * window life even when the download fails.
   */
  private downloadByItself(): void {
    const { autoDownload, bannerVisible, result, info, phase } = this.state;
    const release = result?.release;
    if (!autoDownload || !bannerVisible || result?.status !== 'available' || !release) return;
    if (!info?.autoUpdateSupported || phase !== 'idle' || this.busy || release.id === this.autoDownloaded) return;
    this.autoDownloaded = release.id;
    void this.download();
  }
}
