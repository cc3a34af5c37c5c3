// A recording stand-in for the organisation's service in Vitest: `fetch` is
// replaced; each "METHOD /path" (below the base address) answers from the
// handler a test sets, else 404. A request whose signal fires fails with its
// reason at once, as the browser's fetch does.
import { vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';

export interface ServiceRequest {
  method: string;
  path: string;
  body: unknown;
}

/** A handler's answer: a JSON value (200), or {status, json} / {status, text}. */
export type ServiceAnswer = { status: number; json?: unknown; text?: string } | { json: unknown };
type Handler = (body: Record<string, unknown>, request: ServiceRequest) => ServiceAnswer | Promise<ServiceAnswer>;

export class FakeService {
  readonly requests: ServiceRequest[] = [];
  private readonly handlers = new Map<string, Handler>();

  on(route: string, handler: Handler): this {
    this.handlers.set(route, handler);
    return this;
  }

  /** "METHOD /path" of each request in order. */
  routes(): string[] {
    return this.requests.map((request) => `${request.method} ${request.path}`);
  }

  bodiesOf(route: string): Record<string, unknown>[] {
    return this.requests
      .filter((request) => `${request.method} ${request.path}` === route)
      .map((request) => request.body as Record<string, unknown>);
  }

  fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const path = url.startsWith(API_BASE_URL) ? url.slice(API_BASE_URL.length) : url;
    const method = (init.method ?? 'GET').toUpperCase();
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    const request = { method, path, body };
    this.requests.push(request);
    const handler = this.handlers.get(`${method} ${path}`);
    const answering = Promise.resolve(handler ? handler(body, request) : { status: 404, json: { message: 'not found' } });
    const answer: ServiceAnswer = await (init.signal ? Promise.race([answering, aborted(init.signal)]) : answering);
    const status = 'status' in answer ? answer.status : 200;
    const text = 'text' in answer && answer.text !== undefined ? answer.text : JSON.stringify(answer.json ?? null);
    return new Response(status === 204 ? null : text, { status, headers: { 'Content-Type': 'application/json' } });
  };
}

function aborted(signal: AbortSignal): Promise<never> {
  return new Promise<never>((_, reject) => {
    if (signal.aborted) reject(signal.reason as Error);
    signal.addEventListener('abort', () => reject(signal.reason as Error), { once: true });
  });
}

export function installFakeService(): FakeService {
  const fake = new FakeService();
  vi.stubGlobal('fetch', fake.fetch);
  return fake;
}
