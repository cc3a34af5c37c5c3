// The real upstream proxies of tests/proxy/upstreams.py for a page test:
// tinyproxy with Basic credentials, stunnel4 in front of it (https, host
// "localhost") and microsocks with user and password, plus the preflight's
// check host. Ended with their children when the test stops them (or by the
// runner).
import { fileURLToPath } from 'node:url';

import { ChildLines } from './child-lines.mjs';

const SERVER = fileURLToPath(new URL('../../proxy/serve_upstreams.py', import.meta.url));

export class Upstreams {
  #process;

  constructor(process, ports) {
    this.#process = process;
    Object.assign(this, ports);
  }

  /** Resolves once all three proxies listen. */
  static async start() {
    const process = new ChildLines('python3', [SERVER]);
    return new Upstreams(process, await process.ready(120000));
  }

  /** A proxy record's fields for `kind` ("http", "https" or "socks5") with the test credentials. */
  proxy(kind, changes = {}) {
    return {
      type: kind,
      host: kind === 'https' ? 'localhost' : '127.0.0.1',
      port: this[kind],
      authType: 'username_password',
      username: this.user,
      password: this.password,
      ...changes,
    };
  }

  stop() {
    return this.#process.stop();
  }
}
