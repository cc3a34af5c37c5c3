// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ToolRequest } from '../foundation/shellRecords';
import { pageTimers } from '../foundation/timers';
import { activeCheck, type ActiveCheckInput } from './activeCheck';
import { AGENT_MESSAGES } from './messages';
import { GATEWAY_RETRY_MS, startRequestLoop, type RequestLoopInput } from './requestLoop';

const NOW = 1_000_000;

describe('the active check', () => {
  const base: ActiveCheckInput = {
    cancelled: () => false,
    token: 't1',
    readToken: () => 't1',
    now: () => NOW,
    deadlineAt: NOW + 1,
    requestActive: async () => true,
  };
  it.each<[string, Partial<ActiveCheckInput>]>([
    ['the loop was cancelled', { cancelled: () => true }],
    ['no token was stored at the start', { token: null, readToken: () => null }],
    ['the stored token changed', { readToken: () => 't2' }],
    ['the token was removed', { readToken: () => null }],
    ['the deadline has come', { now: () => NOW + 1 }],
    ['the gateway no longer waits', { requestActive: async () => false }],
  ])('fails when %s', async (_name, over) => {
    await expect(activeCheck({ ...base, ...over })()).rejects.toThrow(AGENT_MESSAGES.inactive);
  });

  it('resolves otherwise', async () => {
    await expect(activeCheck(base)()).resolves.toBeUndefined();
  });
});

describe('the request loop', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const request: ToolRequest = {
    requestId: 'req-1',
    tool: 'list_accounts',
    arguments: {},
    identity: { userId: 'u', organizationId: 'o' },
    deadlineAt: NOW + 180_000,
  };

  /** A gateway answering the scripted polls in order, then null after a macrotask forever. */
  function gateway(polls: Array<ToolRequest | null | Error>, over: Partial<RequestLoopInput> = {}) {
    const events: string[] = [];
    const completed: unknown[] = [];
    const input: RequestLoopInput = {
      nextRequest: async () => {
        events.push('poll');
        const next = polls.shift();
        if (next instanceof Error) throw next;
        if (next === undefined) await new Promise((resolve) => setTimeout(resolve, 2_000));
        return next ?? null;
      },
      requestActive: async () => true,
      complete: async (_id, result) => {
        events.push('complete');
        completed.push(result);
      },
      readToken: () => 't1',
      execute: async (_request, active) => {
        await active();
        return { state: 'finished', output: 1 };
      },
      timers: pageTimers,
      ...over,
    };
    return { input, events, completed };
  }

  it('answers an inactive request all the same, with the failure', async () => {
    const { input, completed } = gateway([request], { requestActive: async () => false });
    const stop = startRequestLoop(input);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(completed).toEqual([{ state: 'failed', errorCode: 'desktop_operation_failed', message: AGENT_MESSAGES.inactive }]);
  });

  it('waits 2 s after a failed poll and a failed answer, and polls back to back otherwise', async () => {
    const { input, events } = gateway([new Error('gateway down'), null, request], {
      complete: async () => {
        events.push('complete');
        throw new Error('gateway down');
      },
    });
    const stop = startRequestLoop(input);
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['poll']);
    await vi.advanceTimersByTimeAsync(GATEWAY_RETRY_MS - 1);
    expect(events).toEqual(['poll']);
    await vi.advanceTimersByTimeAsync(1);
    expect(events).toEqual(['poll', 'poll', 'poll', 'complete']);
    await vi.advanceTimersByTimeAsync(GATEWAY_RETRY_MS);
    expect(events).toEqual(['poll', 'poll', 'poll', 'complete', 'poll']);
    stop();
  });

  it('fails a request under way when the loop is cancelled', async () => {
    let release!: () => void;
    const { input, completed } = gateway([request], {
      execute: async (_request, active) => {
        await new Promise<void>((resolve) => {
          release = resolve;
        });
        await active();
        return { state: 'finished' };
      },
    });
    const stop = startRequestLoop(input);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(completed).toEqual([expect.objectContaining({ state: 'failed', message: AGENT_MESSAGES.inactive })]);
  });
});
