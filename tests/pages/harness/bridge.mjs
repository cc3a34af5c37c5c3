// The test's side of the fake desktop bridge: records every invocation in
// order, answers each command from the test's script, keeps the window
// layer's listener table ("plugin:event|listen" / "plugin:event|unlisten")
// and delivers emitted events to the page the way the window does
// (runCallback(handler, {event, id, payload})).
import { EventEmitter } from 'node:events';
import path from 'node:path';

import { installFakeBridge } from './bridge-page.mjs';
import { whenever } from './wait.mjs';

const BINDING = '__ostrelinPagesInvoke';
export const WINDOW_LABEL = 'main';

/** The shell's answers on a machine with no local recordings and no account browser running. */
export const NOTHING_LOCAL = { list_local_automation_recordings: { value: [] }, get_local_runtime_state: { value: [] } };

function settle(outcome) {
  if (Object.prototype.hasOwnProperty.call(outcome, 'reject')) return { err: outcome.reject };
  if (Object.prototype.hasOwnProperty.call(outcome, 'value')) return { ok: outcome.value ?? null };
  throw new Error(`an answer is {value}, {reject} or {hold: true}, not ${JSON.stringify(outcome)}`);
}

export class FakeBridge {
  #page;
  #scripts = new Map();
  #held = [];
  #listeners = new Map();
  #nextEventId = 1;
  #changes = new EventEmitter();

  /** Every invocation so far, in order: {name, args}. */
  invocations = [];

  /** Installs the bridge into `page` (before its first navigation). */
  async attach(page) {
    this.#page = page;
    await page.exposeFunction(BINDING, (name, args) => this.#invoked(name, args));
    await page.addInitScript(installFakeBridge, { binding: BINDING, label: WINDOW_LABEL });
  }

  /**
   * Scripts the answers of command `name`, used one per invocation; the last
   * one keeps answering. An answer is {value}, {reject: {code, message} or a
   * text}, or {hold: true} (answered when the test releases it, see held()).
   */
  answer(name, ...outcomes) {
    if (outcomes.length === 0) throw new Error('answer() needs at least one outcome');
    this.#scripts.set(name, [...outcomes]);
    return this;
  }

  /**
   * Hands every later invocation of the commands `names` to `relay` (a
   * HarnessRelay: the real shell) and gives its outcome to the page.
   */
  relay(relay, ...names) {
    for (const name of names) this.#scripts.set(name, [{ relay }]);
    return this;
  }

  /**
   * Answers the path plug-in like the window layer: "resolve_directory" with
   * the given folders ({appData, download}), "join" by joining and resolving
   * "." and ".." (node's path.join).
   */
  answerPaths(folders) {
    this.#scripts.set('plugin:path|resolve_directory', [{ compute: (args) => folders[args.directory] }]);
    this.#scripts.set('plugin:path|join', [{ compute: (args) => path.join(...args.paths) }]);
    return this;
  }

  /** The invocations of `name` (all when omitted). */
  calls(name) {
    return name === undefined ? this.invocations : this.invocations.filter((call) => call.name === name);
  }

  /** Waits until `name` was invoked `count` times; resolves with those invocations. */
  waitForCalls(name, count = 1, timeoutMs) {
    return whenever(
      this.#changes,
      'change',
      () => {
        const calls = this.calls(name);
        return calls.length >= count ? calls : null;
      },
      { what: `${count} invocation(s) of ${name}`, timeoutMs },
    );
  }

  /**
   * Waits for the oldest held invocation of `name` not yet released; resolves
   * with {args, release(outcome)} where outcome is {value} or {reject}.
   */
  held(name, timeoutMs) {
    return whenever(this.#changes, 'change', () => this.#held.find((entry) => entry.name === name && !entry.released), {
      what: `a held invocation of ${name}`,
      timeoutMs,
    }).then((entry) => {
      entry.released = true;
      return { args: entry.args, release: (outcome) => entry.resolve(settle(outcome)) };
    });
  }

  /** The listeners the page keeps for `event`: [{id, handler, target}]. */
  listeners(event) {
    return [...this.#listeners.values()].filter((listener) => listener.event === event);
  }

  /** Waits until the page listens to `event` (`count` listeners). */
  waitForListener(event, count = 1, timeoutMs) {
    return whenever(this.#changes, 'change', () => this.listeners(event).length >= count, {
      what: `${count} listener(s) of ${event}`,
      timeoutMs,
    });
  }

  /** Emits `event` with `payload` to every listener of it; resolves once the page's handlers ran. */
  async emit(event, payload = null) {
    for (const listener of this.listeners(event)) {
      await this.#page.evaluate(
        ([handler, message]) => window.__OSTRELIN_INTERNALS__?.runCallback(handler, message),
        [listener.handler, { event, id: listener.id, payload }],
      );
    }
  }

  #invoked(name, args) {
    this.invocations.push({ name, args });
    try {
      return this.#answer(name, args);
    } finally {
      this.#changes.emit('change');
    }
  }

  #answer(name, args) {
    if (name === 'plugin:event|listen') {
      const id = this.#nextEventId++;
      this.#listeners.set(id, { id, event: args.event, handler: args.handler, target: args.target });
      return { ok: id };
    }
    if (name === 'plugin:event|unlisten') {
      const listener = this.#listeners.get(args.eventId);
      if (listener && listener.event === args.event) this.#listeners.delete(args.eventId);
      return { ok: null };
    }
    const script = this.#scripts.get(name);
    if (!script) return { err: `the page test scripted no answer for ${name}` };
    const outcome = script.length > 1 ? script.shift() : script[0];
    // A restart of the shell answers nothing: the real window's page goes away with it.
    if (outcome.relay) return outcome.relay.call(name, args).then((result) => (result.restarted ? new Promise(() => {}) : result));
    if (outcome.compute) return settle({ value: outcome.compute(args) });
    if (outcome.hold) {
      return new Promise((resolve) => {
        this.#held.push({ name, args, resolve, released: false });
      });
    }
    return settle(outcome);
  }
}
