// The test's own service stand-in (tests/standin-service/server.js) on free
// loopback ports, and its control API. It ends when this process's end closes
// its standard input, after its lifetime, or when the test stops it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { endGroup, trackGroup } from './processes.mjs';
import { eventually } from './wait.mjs';

const SERVER = fileURLToPath(new URL('../../standin-service/server.js', import.meta.url));
// Marks the requests failNext sends to use up its answers (left out of received()).
const DRAIN = 'x-pages-drain';
// How often failNext queues its answer: more than the browser ever resends.
const FAILURE_COPIES = 8;

// How long the stand-in may take to say where it listens.
const START_LIMIT_MS = 60000;

function firstLine(child) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    const timer = setTimeout(() => reject(new Error(`the stand-in did not listen within ${START_LIMIT_MS} ms: ${stderr}`)), START_LIMIT_MS);
    lines.once('line', (line) => {
      clearTimeout(timer);
      lines.close();
      resolve(line);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in ended (${code}) before listening: ${stderr}`));
    });
  });
}

export class Standin {
  constructor(child, ports, folder) {
    this.child = child;
    this.httpsPort = ports.httpsPort;
    /** The test CA that signed its certificate (for programs that call it directly). */
    this.caFile = ports.caFile;
    this.plainOrigin = `http://127.0.0.1:${ports.httpPort}`;
    this.control = `${this.plainOrigin}/__standin`;
    /** The demo's secret for the control API (absent outside demo mode). */
    this.controlSecret = ports.controlSecret;
    this.folder = folder;
  }

  /**
   * Starts a stand-in that lives at most `lifetimeSeconds`; with `certDir`,
   * with that folder's certificate (the build's demo certificate) instead of
   * a test CA of its own; with `demo`, holding the demo organisation.
   */
  static async start({ lifetimeSeconds, certDir, demo = false }) {
    const folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-standin-'));
    const child = spawn(
      process.execPath,
      [
        SERVER,
        '--state-dir',
        folder,
        '--watch-stdin',
        '--lifetime-seconds',
        String(lifetimeSeconds),
        ...(certDir === undefined ? [] : ['--cert-dir', certDir]),
        ...(demo ? ['--demo'] : []),
      ],
      { detached: true, stdio: ['pipe', 'pipe', 'pipe'] },
    );
    trackGroup(child.pid);
    try {
      const ports = JSON.parse(await firstLine(child));
      child.stdout.resume();
      return new Standin(child, ports, folder);
    } catch (error) {
      endGroup(child.pid);
      rmSync(folder, { recursive: true, force: true });
      throw error;
    }
  }

  /** Its own HTTPS address (the page reaches it under the service's host). */
  get origin() {
    return `https://127.0.0.1:${this.httpsPort}`;
  }

  async request(method, route, body) {
    const response = await fetch(`${this.control}/${route}`, {
      method,
      headers: {
        ...(body === undefined ? {} : { 'content-type': 'application/json' }),
        ...(this.controlSecret ? { 'x-standin-control': this.controlSecret } : {}),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`stand-in control ${method} ${route}: ${answer.message ?? response.status}`);
    return answer;
  }

  /** Forgets queued answers, received requests and the routes' state. */
  reset() {
    return this.request('POST', 'reset');
  }

  /** Queues answers for the next requests of `method` and `path` ("/api/v1/..."). */
  queue(method, servicePath, ...answers) {
    return this.request('POST', 'answers', { method, path: servicePath, answers });
  }

  /**
   * Makes the page's next `method` request for `servicePath` fail with
   * `answer` (a status or a dropped connection). The browser sends a request
   * that got a 408 or no answer on a reused connection again by itself, a
   * varying number of times, so the answer is queued several times; the
   * returned function, called once the page shows the failure, uses up the
   * copies the page did not.
   */
  async failNext(method, servicePath, answer) {
    const attempts = async () => (await this.received(servicePath)).filter((r) => r.method === method).length;
    const before = await attempts();
    await this.queue(method, servicePath, ...Array(FAILURE_COPIES).fill(answer));
    return async () => {
      const made = (await attempts()) - before;
      if (made < 1 || made >= FAILURE_COPIES) throw new Error(`${method} ${servicePath} was sent ${made} times while failing`);
      for (let left = FAILURE_COPIES - made; left > 0; left--) {
        await fetch(`${this.plainOrigin}${servicePath}`, { method, headers: { [DRAIN]: '1' } }).catch(() => null);
      }
    };
  }

  /** Merges `values` into the state the routes share. */
  data(values) {
    return this.request('POST', 'data', values);
  }

  /** Adds directory records (organizations, users, memberships, groups, proxies, accounts, tokens); answers them stored. */
  seed(records) {
    return this.request('POST', 'seed', records);
  }

  /** The mail the service would have sent (to `to` only, when given), oldest first. */
  async outbox(to) {
    const query = to === undefined ? '' : `?to=${encodeURIComponent(to)}`;
    return (await this.request('GET', `outbox${query}`)).messages;
  }

  /** Waits for the newest mail of `kind` to `to`; resolves with it. */
  waitForMail(to, kind, timeoutMs) {
    return eventually(async () => (await this.outbox(to)).filter((mail) => mail.kind === kind).at(-1), {
      what: `${kind} mail to ${to}`,
      timeoutMs,
    });
  }

  /** Sends a request to the service routes over the stand-in's plain port (not through a page). */
  service(method, servicePath, { token, body } = {}) {
    const headers = {};
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers['content-type'] = 'application/json';
    return fetch(`${this.plainOrigin}${servicePath}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  }

  /** Every request the stand-in received, in order (optionally only those for `servicePath`), but failNext's own. */
  async received(servicePath) {
    const query = servicePath === undefined ? '' : `?path=${encodeURIComponent(servicePath)}`;
    return (await this.request('GET', `received${query}`)).requests.filter((r) => !r.headers[DRAIN]);
  }

  /** Waits until the received requests satisfy `check` (given the list); resolves with its value. */
  waitForReceived(check, what, timeoutMs) {
    return eventually(async () => check(await this.received()), { what, timeoutMs });
  }

  async stop() {
    endGroup(this.child.pid);
    rmSync(this.folder, { recursive: true, force: true });
  }
}
