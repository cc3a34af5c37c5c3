// The desktop window's side for front-end modules running in Node: the bridge
// object on `window`, the page's storage and its event target. Every command
// goes to the real shell (an ostrelin-harness behind a HarnessRelay); only the
// path plug-in's two calls are answered here, from the harness's own folders,
// as the window layer resolves them.
import path from 'node:path';

/** Local storage of one page: text values by key. */
class PageStorage {
  #values = new Map();

  get length() {
    return this.#values.size;
  }

  key(index) {
    return [...this.#values.keys()][index] ?? null;
  }

  getItem(key) {
    return this.#values.has(key) ? this.#values.get(key) : null;
  }

  setItem(key, value) {
    this.#values.set(key, String(value));
  }

  removeItem(key) {
    this.#values.delete(key);
  }

  clear() {
    this.#values.clear();
  }
}

/** The page's FileReader as far as the front end uses it: a blob read as a data: address. */
class BlobReader {
  result = null;
  error = null;
  onload = null;
  onerror = null;

  readAsDataURL(blob) {
    blob.arrayBuffer().then(
      (buffer) => {
        this.result = `data:${blob.type || 'application/octet-stream'};base64,${Buffer.from(buffer).toString('base64')}`;
        this.onload?.();
      },
      (error) => {
        this.error = error;
        this.onerror?.();
      },
    );
  }
}

/**
 * Makes this Node process look like the desktop window to the front end:
 * `relay` answers the shell's commands, `folders` ({appData, download}) the
 * path plug-in. Returns the list of invocations made, in order: {name, args},
 * and once the shell has answered, its "outcome" ({ok}, {err} or {restarted}).
 */
export function installDesktop(relay, folders) {
  const invocations = [];
  const events = new EventTarget();
  const internals = {
    async invoke(command, args = {}) {
      const invocation = { name: command, args };
      invocations.push(invocation);
      if (command === 'plugin:path|resolve_directory') return folders[args.directory];
      if (command === 'plugin:path|join') return path.join(...args.paths);
      const outcome = await relay.call(command, args);
      invocation.outcome = outcome;
      if ('ok' in outcome) return outcome.ok;
      throw 'err' in outcome ? outcome.err : new Error(`the shell restarted during ${command}`);
    },
    transformCallback() {
      throw new Error('shell events are not relayed to Node');
    },
    unregisterCallback() {},
    metadata: { currentWindow: { label: 'main' } },
  };
  Object.assign(globalThis, {
    window: globalThis,
    __OSTRELIN_INTERNALS__: internals,
    isOstrelin: true,
    FileReader: BlobReader,
    localStorage: new PageStorage(),
    sessionStorage: new PageStorage(),
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events),
    dispatchEvent: events.dispatchEvent.bind(events),
  });
  return invocations;
}
