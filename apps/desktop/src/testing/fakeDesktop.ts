// A recording stand-in for the window layer's bridge in Vitest (jsdom): the
// shell's commands answer from handlers a test sets; the path plug-in answers
// like the real one (fixed folders, joins that resolve "." and "..").
import type { DesktopInternals } from '../foundation/desktop';

export interface ShellInvocation {
  name: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

export const FAKE_APP_DATA = '/home/user/.local/share/com.ostrelin.desktop';
export const FAKE_DOWNLOADS = '/home/user/Downloads';

function joinPaths(paths: string[]): string {
  const parts: string[] = [];
  for (const piece of paths.join('/').split('/')) {
    if (piece === '' || piece === '.') continue;
    if (piece === '..') parts.pop();
    else parts.push(piece);
  }
  return `/${parts.join('/')}`;
}

export class FakeDesktop {
  readonly calls: ShellInvocation[] = [];
  private readonly handlers = new Map<string, Handler>();

  /** Answers `name` (a path plug-in call too) with the handler's value (or its rejection: throw a value). */
  on(name: string, handler: Handler): this {
    this.handlers.set(name, handler);
    return this;
  }

  /** Shell command names in the order invoked (path plug-in calls left out). */
  names(): string[] {
    return this.calls.filter((call) => !call.name.startsWith('plugin:')).map((call) => call.name);
  }

  argsOf(name: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  invoke = async (name: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ name, args: structuredClone(args) });
    const handler = this.handlers.get(name);
    if (handler) return handler(args);
    if (name === 'plugin:path|resolve_directory') return args.directory === 'download' ? FAKE_DOWNLOADS : FAKE_APP_DATA;
    if (name === 'plugin:path|join') return joinPaths(args.paths as string[]);
    throw `unexpected command ${name}`;
  };
}

/** Puts a fake bridge on the window; `uninstallFakeDesktop` takes it away. */
export function installFakeDesktop(): FakeDesktop {
  const fake = new FakeDesktop();
  const internals: DesktopInternals = {
    invoke: fake.invoke,
    transformCallback: () => 0,
    unregisterCallback: () => undefined,
    metadata: { currentWindow: { label: 'main' } },
  };
  window.__OSTRELIN_INTERNALS__ = internals;
  return fake;
}

export function uninstallFakeDesktop(): void {
  delete window.__OSTRELIN_INTERNALS__;
}
