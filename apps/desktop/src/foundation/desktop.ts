// The desktop bridge: the window layer's object on the page (present only in
// the desktop window) and the calls the front end makes through it.
import type { CommandArgs, CommandName, CommandResult } from './commands';

/** What the window layer injects before any page script runs. */
export interface DesktopInternals {
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (data: never) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata: { currentWindow: { label: string } };
}

/** The page-side registry of event listeners. */
export interface DesktopEventInternals {
  registerListener(event: string, eventId: number, handlerId: number): void;
  unregisterListener(event: string, eventId: number): void;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

declare global {
  interface Window {
    __OSTRELIN_INTERNALS__?: DesktopInternals;
    __OSTRELIN_EVENT_PLUGIN_INTERNALS__?: DesktopEventInternals;
    isOstrelin?: boolean;
  }
}

// This document's bridge, taken once as the module starts. The window layer
// injects a bridge into each document before its scripts run, and after a
// reload the window object holds the next document's: code of this document
// that still runs then (a request that ends after the load) reaches only its
// own, which the window no longer answers, and never acts as the page shown
// now. A module that starts without one is not in the desktop window (a plain
// browser; the unit tests put a stand-in on the window later): it looks for
// one at each call.
const ownBridge = typeof window === 'undefined' ? undefined : window.__OSTRELIN_INTERNALS__;
const ownEventInternals = typeof window === 'undefined' ? undefined : window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__;

function bridge(): DesktopInternals | undefined {
  return ownBridge ?? (typeof window === 'undefined' ? undefined : window.__OSTRELIN_INTERNALS__);
}

function eventInternals(): DesktopEventInternals | undefined {
  return ownBridge ? ownEventInternals : window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__;
}

/** The desktop test: the bridge is on the window object. */
export function isDesktop(): boolean {
  return bridge() !== undefined;
}

/** The desktop flag (fullscreen toggles, platform authorization). */
export function isDesktopFlag(): boolean {
  return typeof window !== 'undefined' && window.isOstrelin === true;
}

function internals(): DesktopInternals {
  const taken = bridge();
  if (!taken) throw new Error('请在 Ostrelin 桌面客户端中使用此功能');
  return taken;
}

/** The arguments after the name: optional for commands whose keys are all optional. */
export type InvokeRest<K extends CommandName> =
  Record<string, never> extends CommandArgs<K>
    ? [args?: CommandArgs<K>, options?: InvokeOptions]
    : [args: CommandArgs<K>, options?: InvokeOptions];

/**
 * Invokes a shell command. Resolves with its JSON result (null without one);
 * rejects with the command's error value: a {code, message} object or a text.
 */
export function invoke<K extends CommandName>(command: K, ...[args, options]: InvokeRest<K>): Promise<CommandResult<K>> {
  return internals().invoke(command, (args ?? {}) as Record<string, unknown>, options) as Promise<CommandResult<K>>;
}

/** A call of the window layer's own plug-ins (events, window, paths, deep links). */
export type PluginCall = `plugin:${string}|${string}`;

export function invokePlugin<T>(call: PluginCall, args: Record<string, unknown> = {}): Promise<T> {
  return internals().invoke(call, args) as Promise<T>;
}

/** A rejection value as an error: errors stay, {message} objects lend their text, the rest their text form. */
export function toError(value: unknown): Error {
  if (value instanceof Error) return value;
  if (typeof value === 'object' && value !== null && typeof (value as { message?: unknown }).message === 'string') {
    return new Error((value as { message: string }).message);
  }
  return new Error(typeof value === 'string' ? value : (JSON.stringify(value) ?? String(value)));
}

// ---- events ---------------------------------------------------------------

export interface DesktopEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventTarget = { kind: 'Any' } | { kind: 'AnyLabel'; label: string } | { kind: 'Window'; label: string };

export type UnlistenFn = () => Promise<void>;

function listenTarget(target?: string | EventTarget): EventTarget {
  if (target === undefined) return { kind: 'Any' };
  return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
}

/** Removes a listener from the page-side registry, then from the window layer. */
export async function unlisten(event: string, eventId: number): Promise<void> {
  eventInternals()?.unregisterListener(event, eventId);
  await invokePlugin('plugin:event|unlisten', { event, eventId });
}

/** Listens to a shell or window-layer event; resolves with the function that stops it. */
export async function listen<T>(
  event: string,
  handler: (event: DesktopEvent<T>) => void,
  target?: string | EventTarget,
): Promise<UnlistenFn> {
  const handlerId = internals().transformCallback(handler as (data: never) => void);
  const eventId = await invokePlugin<number>('plugin:event|listen', {
    event,
    target: listenTarget(target),
    handler: handlerId,
  });
  eventInternals()?.registerListener(event, eventId, handlerId);
  return () => unlisten(event, eventId);
}

/**
 * The subscription pattern of every view: start listening at once; a listen
 * that completes after the view went away is undone at once. Returns the
 * view's clean-up function.
 */
export function subscribe(start: () => Promise<UnlistenFn>, onError?: (error: unknown) => void): () => void {
  let active = true;
  let stop: UnlistenFn | undefined;
  start().then(
    (unlistenFn) => {
      if (active) stop = unlistenFn;
      else void unlistenFn().catch(() => undefined);
    },
    (error: unknown) => onError?.(error),
  );
  return () => {
    active = false;
    if (stop) void stop().catch(() => undefined);
    stop = undefined;
  };
}

// ---- window ---------------------------------------------------------------

/** The label of the window the page is shown in. */
export function currentWindowLabel(): string {
  return internals().metadata.currentWindow.label;
}

export function setFullscreen(value: boolean): Promise<void> {
  return invokePlugin('plugin:window|set_fullscreen', { label: currentWindowLabel(), value });
}

export function isFullscreen(): Promise<boolean> {
  return invokePlugin<boolean>('plugin:window|is_fullscreen', { label: currentWindowLabel() });
}

/** The event the window layer sends when the window's inner size changes. */
export const WINDOW_RESIZED_EVENT = 'window://resized';

export function onResized(handler: (size: { width: number; height: number }) => void): Promise<UnlistenFn> {
  return listen<{ width: number; height: number }>(WINDOW_RESIZED_EVENT, (event) => handler(event.payload), {
    kind: 'Window',
    label: currentWindowLabel(),
  });
}

// ---- paths ----------------------------------------------------------------

/** The window layer's codes of the folders it resolves. */
export const DirectoryCode = { appData: 'appData', download: 'download' } as const;

export function appDataDir(): Promise<string> {
  return invokePlugin<string>('plugin:path|resolve_directory', { directory: DirectoryCode.appData });
}

export function downloadDir(): Promise<string> {
  return invokePlugin<string>('plugin:path|resolve_directory', { directory: DirectoryCode.download });
}

export function joinPath(...paths: string[]): Promise<string> {
  return invokePlugin<string>('plugin:path|join', { paths });
}
