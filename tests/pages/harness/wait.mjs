// Waiting on conditions, never on fixed sleeps: a condition is checked again
// whenever something it depends on may have changed (an emitter's event) or,
// for outside state such as the stand-in's log, at a short interval.
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';

export const DEFAULT_TIMEOUT_MS = 15000;

/** Resolves with the first truthy value of `check()`; rejects after `timeoutMs` naming `what`. */
export async function eventually(check, { what, timeoutMs = DEFAULT_TIMEOUT_MS, intervalMs = 50 }) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await delay(intervalMs);
  }
}

/** Resolves with the first truthy value of `check()`, checked now and after each `event` of `emitter`. */
export function whenever(emitter, event, check, { what, timeoutMs = DEFAULT_TIMEOUT_MS }) {
  return new Promise((resolve, reject) => {
    const done = (outcome) => {
      clearTimeout(timer);
      emitter.off(event, test);
      outcome();
    };
    const test = () => {
      let value;
      try {
        value = check();
      } catch (error) {
        done(() => reject(error));
        return;
      }
      if (value) done(() => resolve(value));
    };
    const timer = setTimeout(() => done(() => reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`))), timeoutMs);
    emitter.on(event, test);
    test();
  });
}

/**
 * Waits until `read()` gives `expected` (deep, strict equality): the check of
 * a state that an action brings about, which the page may reach a moment
 * after the action returns. Fails as the assertion does, with the last value.
 */
export async function settlesTo(read, expected, what = 'the expected value', { timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  let last;
  try {
    await eventually(
      async () => {
        last = await read();
        return isDeepStrictEqual(last, expected);
      },
      { what, timeoutMs },
    );
  } catch (error) {
    if (!String(error?.message).startsWith('timed out')) throw error;
    assert.deepStrictEqual(last, expected, what);
  }
}
