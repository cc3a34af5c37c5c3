// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';

import { timeoutSignal } from './timers';

const ownTimeout = Object.getOwnPropertyDescriptor(AbortSignal, 'timeout');

afterEach(() => {
  vi.useRealTimers();
  if (ownTimeout) Object.defineProperty(AbortSignal, 'timeout', ownTimeout);
});

describe('timeout signal', () => {
  it('aborts with a TimeoutError where the browser has no timeout signal of its own', () => {
    Object.defineProperty(AbortSignal, 'timeout', { value: undefined, configurable: true, writable: true });
    vi.useFakeTimers();
    const signal = timeoutSignal(8000);
    vi.advanceTimersByTime(7999);
    expect(signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(signal.aborted).toBe(true);
    expect(signal.reason).toMatchObject({ name: 'TimeoutError', message: 'The operation timed out.' });
  });
});
