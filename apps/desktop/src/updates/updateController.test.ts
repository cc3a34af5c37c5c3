import { beforeEach, describe, expect, it, vi } from 'vitest';

import { LocalTaskGuard, INSTALLING_MESSAGE, SWITCHING_MESSAGE } from '../accounts';
import type { DesktopInfo } from '../foundation/shellRecords';
import { UNSUPPORTED_MESSAGE } from './platform';
import { LEASES_REMAIN_MESSAGE, TASKS_RUNNING_MESSAGE, UpdateController, type UpdateDependencies } from './updateController';
import type { CheckResult } from './updateRecords';

const INFO: DesktopInfo = {
  version: '0.1.24',
  platform: 'linux-x64',
  osVersion: '12',
  browserRuntimeVersion: '',
  autoUpdateSupported: true,
};

const available = (id: string, version = '0.2.0'): CheckResult => ({
  status: 'available',
  reminderLevel: 'normal',
  release: { id, version, title: '新版本', releaseNotes: '', updaterSize: 100 },
});

/** A controller over scripted dependencies; each shell call waits until the test settles it. */
function setUp(overrides: Partial<UpdateDependencies> = {}) {
  const guard = new LocalTaskGuard();
  // Each check takes the next result; an Error fails it.
  const results: Array<CheckResult | Error> = [];
  let checks = 0;
  const downloads: Array<{ id: string; settle: (error?: string) => void }> = [];
  const installs: string[] = [];
  let leases = 0;
  const deps: UpdateDependencies = {
    desktop: true,
    desktopInfo: async () => INFO,
    checkForRelease: async () => {
      checks += 1;
      const next = results.shift() ?? { status: 'up_to_date' };
      if (next instanceof Error) throw next;
      return next;
    },
    download: (id) =>
      new Promise((resolve, reject) => {
        downloads.push({ id, settle: (error) => (error ? reject(error) : resolve(null)) });
      }),
    install: async (id) => void installs.push(id),
    openInstaller: async () => null,
    listenProgress: () => () => undefined,
    guard,
    resumeSweep: async () => undefined,
    leasesStored: () => leases > 0,
    storage: window.localStorage,
    now: () => 1_800_000_000_000,
    random: () => 0,
    setTimeout: () => 0,
    clearTimeout: () => undefined,
    setInterval: () => 0,
    clearInterval: () => undefined,
    ...overrides,
  };
  const controller = new UpdateController(deps);
  return { controller, guard, results, downloads, installs, setLeases: (n: number) => (leases = n), checks: () => checks };
}

/** A controller with release "r1" downloaded and ready to install. */
async function readyToInstall(overrides: Partial<UpdateDependencies> = {}) {
  const setup = setUp(overrides);
  setup.results.push(available('r1'));
  await setup.controller.check(true);
  const downloading = setup.controller.download();
  setup.downloads[0].settle();
  await downloading;
  expect(setup.controller.getState().phase).toBe('ready');
  return setup;
}

function guardRefusal(guard: LocalTaskGuard): string | null {
  try {
    guard.check();
    return null;
  } catch (error) {
    return (error as Error).message;
  }
}

beforeEach(() => localStorage.clear());

describe('update controller', () => {
  it('skips a check while a download runs', async () => {
    const { controller, results, downloads, checks } = setUp();
    results.push(available('r1'));
    await controller.check(true);
    const downloading = controller.download();
    await controller.check(false);
    expect(checks()).toBe(1);
    downloads[0].settle();
    await downloading;
  });

  it('forgets the ready release when a later check no longer offers it as available', async () => {
    const { controller, results } = await readyToInstall();
    results.push(available('r1'));
    await controller.check(false);
    expect(controller.getState().phase).toBe('ready');
    results.push({ ...available('r1'), status: 'manual_update' });
    await controller.check(false);
    expect(controller.getState().phase).toBe('idle');
  });

  it('keeps the previous result and shows nothing when an automatic check fails; a manual one shows the failure', async () => {
    const { controller, results } = setUp();
    const failure = new Error('版本服务请求失败（502）');
    results.push(available('r1'), failure, failure);
    await controller.check(true);
    await controller.check(false);
    expect(controller.getState()).toMatchObject({ error: null, result: available('r1') });
    await controller.check(true);
    expect(controller.getState()).toMatchObject({ error: '版本服务请求失败（502）', result: available('r1') });
  });

  it.each([
    ['an empty system version', { ...INFO, osVersion: '' }],
    ['an unknown platform', { ...INFO, platform: 'unsupported' }],
  ])('refuses a manual check with %s and asks nothing', async (_, info) => {
    const checkForRelease = vi.fn();
    const { controller } = setUp({ desktopInfo: async () => info, checkForRelease });
    await controller.check(true);
    expect(controller.getState().error).toBe(UNSUPPORTED_MESSAGE);
    expect(checkForRelease).not.toHaveBeenCalled();
  });

  it.each<[string, (setup: Awaited<ReturnType<typeof readyToInstall>>) => void, string, boolean]>([
    ['a local task runs', ({ guard }) => void guard.beginTask(), TASKS_RUNNING_MESSAGE, false],
    ['a lease record stays after the resume sweep', ({ setLeases }) => setLeases(1), LEASES_REMAIN_MESSAGE, false],
    ['an identity change runs', ({ guard }) => void guard.beginSwitching(), SWITCHING_MESSAGE, false],
    ['another installation holds the guard', ({ guard }) => guard.setInstalling(true), INSTALLING_MESSAGE, true],
  ])('refuses to install while %s, stays ready and leaves the guard as it found it', async (_, arrange, message, installingAfter) => {
    const setup = await readyToInstall();
    arrange(setup);
    await setup.controller.install();
    expect(setup.installs).toEqual([]);
    expect(setup.controller.getState()).toMatchObject({ phase: 'ready', error: message });
    expect(guardRefusal(setup.guard) === INSTALLING_MESSAGE).toBe(installingAfter);
  });

  it('holds the installing flag from before the resume sweep until the shell answers', async () => {
    let flagDuringSweep: string | null = null;
    const setup = await readyToInstall({
      resumeSweep: async () => void (flagDuringSweep = guardRefusal(setup.guard)),
    });
    await setup.controller.install();
    expect(flagDuringSweep).toBe(INSTALLING_MESSAGE);
    expect(setup.installs).toEqual(['r1']);
    expect(guardRefusal(setup.guard)).toBeNull();
  });
});
