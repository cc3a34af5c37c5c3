// The clock and timers of the front end (polls, heartbeats, loops, delays and
// debounces), passed in or provided by context so that tests move time
// instead of waiting.
import { createContext, useContext } from 'react';

export interface Timers {
  /** Milliseconds since the epoch. */
  now(): number;
  setTimeout(callback: () => void, milliseconds: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, milliseconds: number): unknown;
  clearInterval(handle: unknown): void;
  /** Resolves after `milliseconds`. */
  sleep(milliseconds: number): Promise<void>;
}

/** The page's own clock and timers. */
export const pageTimers: Timers = {
  now: () => Date.now(),
  setTimeout: (callback, milliseconds) => globalThis.setTimeout(callback, milliseconds),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, milliseconds) => globalThis.setInterval(callback, milliseconds),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
  sleep: (milliseconds) => new Promise((resolve) => globalThis.setTimeout(resolve, milliseconds)),
};

/** The timers of the views below it; the page's own unless a provider gives others. */
export const TimersContext = createContext<Timers>(pageTimers);

export function useTimers(): Timers {
  return useContext(TimersContext);
}

/**
 * An abort signal that fires after `milliseconds` with an error named
 * "TimeoutError": the browser's own where it has one.
 */
export function timeoutSignal(milliseconds: number): AbortSignal {
  if (typeof AbortSignal.timeout === 'function') return AbortSignal.timeout(milliseconds);
  const controller = new AbortController();
  globalThis.setTimeout(() => controller.abort(new DOMException('The operation timed out.', 'TimeoutError')), milliseconds);
  return controller.signal;
}

/**
 * A signal that fires with the first of `signals` to fire (the absent ones
 * left out). Each of them holds the joined signal through its listener, so
 * it fires whenever one of them does: AbortSignal.any leaves the joined
 * signal's life to the engine's collector, and a request whose signal was
 * collected would wait without end.
 */
export function anySignal(...signals: (AbortSignal | null | undefined)[]): AbortSignal | undefined {
  const given = signals.filter((signal): signal is AbortSignal => !!signal);
  if (given.length <= 1) return given[0];
  const controller = new AbortController();
  for (const signal of given) {
    if (signal.aborted) {
      controller.abort(signal.reason);
      break;
    }
    signal.addEventListener('abort', () => controller.abort(signal.reason), { once: true });
  }
  return controller.signal;
}
