// A scripted front end: runs ostrelin-harness with its own data folder, keeps
// the signed-in identity fresh, polls "mcp_next_request" and answers each
// request with "mcp_complete" through the handler the test supplies.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const IDENTITY = { userId: 'user-1', organizationId: 'org-1' };
export const TOKEN = 'a'.repeat(32) + 'b'.repeat(32);
const HEARTBEAT_EVERY_MS = 10_000;
const LIFETIME_MS = 10 * 60_000;

export class ScriptedFrontEnd {
  // `harness`: path of ostrelin-harness. `handler(request)` gives the
  // execution result of one tool request (may be async). `storeText`
  // replaces the connection store written before start-up.
  constructor(harness, handler, storeText = undefined) {
    this.handler = handler;
    this.requests = [];
    this.folder = mkdtempSync(join(tmpdir(), 'ostrelin-mcp-'));
    const data = join(this.folder, 'com.ostrelin.desktop');
    mkdirSync(data, { recursive: true });
    this.store = join(data, 'mcp-connections.json');
    writeFileSync(this.store, storeText ?? JSON.stringify({ port: 0, links: { api: { token: TOKEN, identity: IDENTITY } } }));
    this.child = spawn(harness, [], {
      env: { ...process.env, XDG_DATA_HOME: this.folder },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.killer = setTimeout(() => this.child.kill('SIGKILL'), LIFETIME_MS);
    this.killer.unref();
    this.waiting = [];
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const outcome = JSON.parse(line);
      if ('event' in outcome) return;
      this.waiting.shift()?.(outcome);
    });
  }

  // One command through the harness; resolves with {ok} or {err}.
  invoke(cmd, args = {}) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(JSON.stringify({ cmd, args }) + '\n');
    });
  }

  // Signs in, then returns the gateway's port.
  async start() {
    const first = await this.invoke('mcp_heartbeat', { identity: IDENTITY });
    if (!('ok' in first)) throw new Error(`heartbeat refused: ${JSON.stringify(first)}`);
    this.port = JSON.parse(readFileSync(this.store, 'utf8')).port;
    this.running = true;
    this.loop = this.serve();
    return this.port;
  }

  async serve() {
    let lastBeat = Date.now();
    while (this.running) {
      if (Date.now() - lastBeat > HEARTBEAT_EVERY_MS) {
        await this.invoke('mcp_heartbeat', { identity: IDENTITY });
        lastBeat = Date.now();
      }
      const next = await this.invoke('mcp_next_request');
      const request = next.ok;
      if (!request) continue;
      this.requests.push(request);
      const result = await this.handler(request);
      await this.invoke('mcp_complete', { requestId: request.requestId, result });
    }
  }

  async stop() {
    this.running = false;
    await this.loop;
    this.child.stdin.end();
    await this.exited;
    clearTimeout(this.killer);
    rmSync(this.folder, { recursive: true, force: true });
  }
}
