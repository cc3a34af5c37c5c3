// The page-test relay to the real shell: chosen commands of the fake bridge
// are handed to an `ostrelin-harness` process (the shell without a window)
// and its outcome goes back to the page. The harness runs one invocation at a
// time, so invocations are queued.
//
//   const relay = await HarnessRelay.start({ env: {...} });
//   bridge.relay(relay, 'test_local_proxy', 'lookup_proxy_exit');
//   relay.onEvent = (event, payload) => bridge.emit(event, payload);   // the shell's events, to the page
//   ...
//   await relay.stop();
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { ChildLines } from './child-lines.mjs';

const INVOCATION_LIMIT_MS = 60000;
/** The exit code with which the shell restarts itself (after an update's installation). */
const RESTART_CODE = 2147483647;

export class HarnessRelay {
  #process;
  #home;
  #binary;
  #queue = Promise.resolve();

  /** Called with (event, payload) for each event the shell emits while it answers. */
  onEvent = null;

  constructor(process, home, binary) {
    this.#process = process;
    this.#home = home;
    this.#binary = binary;
  }

  /**
   * Starts the harness (OSTRELIN_HARNESS names it) in a fresh home, or in
   * `home` (the home of a shell that ended, whose folders it takes over), with
   * `env` added, run through `wrapper` (a command and its arguments, such as
   * tests/xvfb/with-xvfb) when given; resolves once it answered "health".
   */
  static async start({ env = {}, binary = process.env.OSTRELIN_HARNESS, wrapper = [], home: given } = {}) {
    if (!binary) throw new Error('OSTRELIN_HARNESS is not set: run page tests through CTest (ctest -R pages)');
    const home = given ?? mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-harness-'));
    mkdirSync(path.join(home, 'tmp'), { recursive: true });
    const [command, ...args] = [...wrapper, binary];
    const child = new ChildLines(command, args, {
      env: {
        PATH: process.env.PATH ?? '/usr/bin:/bin',
        HOME: home,
        XDG_DATA_HOME: path.join(home, 'data'),
        XDG_CACHE_HOME: path.join(home, 'cache'),
        TMPDIR: path.join(home, 'tmp'),
        ...env,
      },
    });
    const relay = new HarnessRelay(child, home, binary);
    // A shell that fails to start, or says nothing, is ended here: left
    // running it would keep the test file alive until its time limit.
    let health;
    try {
      health = await relay.call('health', {});
    } catch (error) {
      await relay.stop();
      throw error;
    }
    if (!('ok' in health)) {
      await relay.stop();
      throw new Error(`the harness did not start: ${JSON.stringify(health)}`);
    }
    return relay;
  }

  /** The harness's home folder (its data folder is home/data). */
  get home() {
    return this.#home;
  }

  /**
   * Invokes `cmd` in the shell; resolves with {ok: value} or {err: rejection},
   * or {restarted: true} when the shell restarted itself (the harness process
   * then runs the program that is installed now).
   */
  call(cmd, args) {
    const outcome = this.#queue.then(() => this.#invoke(cmd, args));
    this.#queue = outcome.catch(() => undefined);
    return outcome;
  }

  async #invoke(cmd, args) {
    this.#process.write(JSON.stringify({ cmd, args: args ?? {} }));
    for (;;) {
      const line = await this.#process.next(INVOCATION_LIMIT_MS);
      if ('event' in line) {
        this.onEvent?.(line.event, line.payload);
        continue;
      }
      if ('exit' in line) return line.exit === RESTART_CODE ? { restarted: true } : { err: `the shell exited with ${line.exit}` };
      return 'ok' in line ? { ok: line.ok } : { err: line.err };
    }
  }

  /**
   * Kills the shell program with SIGKILL, as a crash would: nothing of its
   * own ending runs, and what it started outside its process group (the
   * account browsers) lives on. Resolves once its wrapper has ended too.
   */
  async kill() {
    const started = this.#process.child.pid;
    const pid = childRunning(started, this.#binary) ?? started;
    const ended = new Promise((resolve) => this.#process.child.once('exit', resolve));
    process.kill(pid, 'SIGKILL');
    await ended;
  }

  /** What the shell wrote on standard error lately (its last 4000 characters). */
  get stderr() {
    return this.#process.stderr;
  }

  async stop() {
    await this.#process.stop();
    rmSync(this.#home, { recursive: true, force: true });
  }
}

/** The pid of `parent`'s child that runs `binary` (the shell under a wrapper), or null. */
function childRunning(parent, binary) {
  try {
    return Number(execFileSync('pgrep', ['-P', String(parent), '-f', binary], { encoding: 'utf8' }).split('\n')[0]);
  } catch {
    return null;
  }
}
