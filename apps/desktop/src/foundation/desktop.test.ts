import { afterEach, describe, expect, it, vi } from 'vitest';

import { invoke, isDesktop, isDesktopFlag, listen, subscribe, toError, type DesktopEvent } from './desktop';

// A stand-in for the window layer's injected bridge.
function installBridge(answer: (command: string, args: Record<string, unknown>) => unknown) {
  const callbacks = new Map<number, (data: unknown) => void>();
  const registry = new Map<string, number>();
  let next = 1;
  const calls: Array<[string, Record<string, unknown>]> = [];
  window.__OSTRELIN_INTERNALS__ = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      return answer(command, args);
    }),
    transformCallback: (callback) => {
      const id = next++;
      callbacks.set(id, callback as (data: unknown) => void);
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
  window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__ = {
    registerListener: (event, eventId, handlerId) => void registry.set(`${event}/${eventId}`, handlerId),
    unregisterListener: (event, eventId) => {
      const handler = registry.get(`${event}/${eventId}`);
      if (handler !== undefined) callbacks.delete(handler);
      registry.delete(`${event}/${eventId}`);
    },
  };
  window.isOstrelin = true;
  return { calls, callbacks };
}

afterEach(() => {
  delete window.__OSTRELIN_INTERNALS__;
  delete window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__;
  delete window.isOstrelin;
});

describe('desktop bridge', () => {
  it('is absent in a plain browser, and desktop calls refuse there', async () => {
    expect(isDesktop()).toBe(false);
    expect(isDesktopFlag()).toBe(false);
    expect(() => invoke('health')).toThrow(/^请在 Ostrelin 桌面客户端中/);
  });

  it('invokes commands with an empty argument object by default', async () => {
    const { calls } = installBridge(() => ({ status: 'ok' }));
    expect(isDesktop()).toBe(true);
    await expect(invoke('health')).resolves.toEqual({ status: 'ok' });
    expect(calls).toEqual([['health', {}]]);
  });

  it.each([
    [new Error('boom'), 'boom'],
    [{ code: 'ACCOUNT_NOT_RUNNING', message: 'account is not running locally' }, 'account is not running locally'],
    ['plain text', 'plain text'],
    [{ code: 7 }, '{"code":7}'],
  ])('turns the rejection %j into an error with message %s', (value, message) => {
    expect(toError(value).message).toBe(message);
  });

  it('listens with a callback number, delivers events, and unlistens through the registry', async () => {
    const { calls, callbacks } = installBridge((command) => (command === 'plugin:event|listen' ? 41 : null));
    const seen: Array<DesktopEvent<number>> = [];
    const stop = await listen<number>('desktop-update-progress', (e) => seen.push(e));

    const [, listenArgs] = calls[0];
    expect(listenArgs).toMatchObject({ event: 'desktop-update-progress', target: { kind: 'Any' } });
    callbacks.get(listenArgs.handler as number)?.({ event: 'desktop-update-progress', id: 41, payload: 3 });
    expect(seen.map((e) => e.payload)).toEqual([3]);

    await stop();
    expect(calls[1]).toEqual(['plugin:event|unlisten', { event: 'desktop-update-progress', eventId: 41 }]);
    expect(callbacks.has(listenArgs.handler as number)).toBe(false);
  });

  it('names a window label as an AnyLabel target', async () => {
    const { calls } = installBridge(() => 1);
    await listen('x', () => undefined, 'main');
    expect(calls[0][1].target).toEqual({ kind: 'AnyLabel', label: 'main' });
  });

  it('undoes a listen that completes after the view went away', async () => {
    const stop = vi.fn(async () => undefined);
    let finish: (fn: typeof stop) => void = () => undefined;
    const cleanup = subscribe(() => new Promise((resolve) => (finish = resolve)));
    cleanup();
    expect(stop).not.toHaveBeenCalled();
    finish(stop);
    await vi.waitFor(() => expect(stop).toHaveBeenCalledTimes(1));
  });

  it("reaches only the bridge of its own document after the window's next document put its own there", async () => {
    // The module as a document starts it: its bridge is already there.
    const own = installBridge((command) => (command === 'plugin:event|listen' ? 7 : `own ${command}`));
    const ownEvents = window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__;
    vi.resetModules();
    const desktop = await import('./desktop');
    // A reload: the window object now holds the next document's bridge.
    const next = installBridge((command) => `next ${command}`);
    const unregister = vi.spyOn(ownEvents!, 'unregisterListener');

    await expect(desktop.invoke('mcp_next_request')).resolves.toBe('own mcp_next_request');
    const stop = await desktop.listen('ping', () => undefined);
    await stop();
    expect(own.calls.map(([command]) => command)).toEqual(['mcp_next_request', 'plugin:event|listen', 'plugin:event|unlisten']);
    expect(unregister).toHaveBeenCalledWith('ping', 7);
    expect(next.calls).toEqual([]);
  });

  it('keeps the unlisten function while the view lives and calls it on clean-up', async () => {
    const stop = vi.fn(async () => undefined);
    const cleanup = subscribe(async () => stop);
    await Promise.resolve();
    await Promise.resolve();
    expect(stop).not.toHaveBeenCalled();
    cleanup();
    expect(stop).toHaveBeenCalledTimes(1);
  });
});
