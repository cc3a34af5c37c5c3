// The service stand-in for Vitest: started once per test file on loopback,
// ended by the file's teardown. The front end's requests to the built-in
// service address are sent to its plain-HTTP port instead.
import { spawn, type ChildProcessByStdio } from 'node:child_process';
import type { Readable, Writable } from 'node:stream';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';

const SERVER = resolve(__dirname, '../../../../tests/standin-service/server.js');
const SERVICE_ORIGIN = new URL(API_BASE_URL).origin;

export interface StandinService {
  /** http://127.0.0.1:<port> */
  origin: string;
  control<T = unknown>(path: string, body?: unknown): Promise<T>;
  seed<T = Record<string, { id: string }[]>>(records: unknown): Promise<T>;
  /** The requests the stand-in received for a path (query ignored). */
  received(path: string): Promise<{ method: string; body?: string }[]>;
  stop(): Promise<void>;
}

function readyLine(child: ChildProcessByStdio<Writable, Readable, null>): Promise<{ httpPort: number }> {
  return new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolveLine(JSON.parse(line) as { httpPort: number }));
    child.once('exit', (code) => reject(new Error(`stand-in ended early with status ${code}`)));
  });
}

/** Starts the stand-in and routes the page's service requests to it. */
export async function startStandinService(): Promise<StandinService> {
  const stateDir = mkdtempSync(join(tmpdir(), 'ostrelin-standin-'));
  const child = spawn(process.execPath, [SERVER, '--state-dir', stateDir, '--watch-stdin', '--lifetime-seconds', '300'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const { httpPort } = await readyLine(child);
  const origin = `http://127.0.0.1:${httpPort}`;

  const realFetch = globalThis.fetch;
  vi.stubGlobal('fetch', (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    return realFetch(url.startsWith(SERVICE_ORIGIN) ? origin + url.slice(SERVICE_ORIGIN.length) : url, init);
  });

  async function control<T>(path: string, body?: unknown): Promise<T> {
    const response = await realFetch(`${origin}/__standin/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      ...(body === undefined ? {} : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
    });
    if (!response.ok) throw new Error(`stand-in control ${path}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  }

  return {
    origin,
    control,
    seed: (records) => control('seed', records),
    received: async (path) =>
      (await control<{ requests: { method: string; body?: string }[] }>(`received?path=${encodeURIComponent(path)}`)).requests,
    async stop() {
      vi.unstubAllGlobals();
      const ended = new Promise<void>((done) => {
        if (child.exitCode !== null) done();
        else child.once('exit', () => done());
      });
      child.stdin.end();
      child.kill();
      await ended;
      rmSync(stateDir, { recursive: true, force: true });
    },
  };
}

export type TeamRole = 'owner' | 'admin' | 'member' | 'auditor';

/**
 * Seeds one organisation whose members are named by their role: user `id`
 * signs in as "<role>@example.com" with "password-1" and holds the token
 * "<role>". `more` (accounts and other records) is seeded with them.
 */
export function seedTeam(
  service: StandinService,
  organizationId: string,
  members: Partial<Record<TeamRole, string>>,
  more: Record<string, unknown[]> = {},
  name = '组织',
): Promise<unknown> {
  const roles = Object.entries(members) as [TeamRole, string][];
  return service.seed({
    organizations: [{ id: organizationId, name }],
    users: roles.map(([role, id]) => ({ id, email: `${role}@example.com`, password: 'password-1' })),
    memberships: roles.map(([role, userId]) => ({ userId, organizationId, role })),
    tokens: roles.map(([role, userId]) => ({ token: role, userId, organizationId })),
    ...more,
  });
}

/** The status a service call failed with, or 200 when it succeeded. */
export const refusal = (promise: Promise<unknown>): Promise<number> =>
  promise.then(
    () => 200,
    (error: { status: number }) => error.status,
  );
