import { describe, expect, it, vi } from 'vitest';

import type { LeaseRecord } from '../accounts';
import type { RuntimeSnapshot, ToolRequest } from '../foundation/shellRecords';
import { executeToolRequest, MAX_UPLOAD_CHARS } from './executeToolRequest';
import { AGENT_MESSAGES } from './messages';
import type { AgentAccount, ExecuteNode, Principal, ToolContext } from './toolContext';

const NOW = Date.parse('2026-03-01T10:00:00.000Z');
const ORG = 'org-1';
const USER = 'user-1';
const ACCOUNT = 'acc-1';

const principal = (over: Partial<Principal> = {}): Principal => ({
  user: { id: USER, email: 'a@example.com', displayName: 'A', emailVerified: true },
  organization: { id: ORG, name: '团队' },
  role: 'member',
  ...over,
});

const account = (over: Partial<AgentAccount> = {}): AgentAccount => ({
  id: ACCOUNT,
  displayName: '账号一',
  platform: 'tiktok',
  state: 'active',
  organizationId: ORG,
  accessRole: 'operator',
  environmentOs: 'windows',
  fingerprintConfig: {},
  fingerprintDigest: 'd',
  connectionMode: 'direct',
  ...over,
});

const LEASE: LeaseRecord = { accountId: ACCOUNT, leaseId: 'lease-1', sessionId: 'sess-1', deviceId: 'dev', fencingToken: 7 };
const RUNNING: RuntimeSnapshot = { accountId: ACCOUNT, status: 'running', leaseId: 'lease-1', sessionId: 'sess-1', fencingToken: 7 };

const request = (tool: string, args: Record<string, unknown> = {}, deadlineAt = NOW + 180_000): ToolRequest => ({
  requestId: 'req-1',
  tool,
  arguments: args,
  identity: { userId: USER, organizationId: ORG },
  deadlineAt,
});

interface Fake {
  context: ToolContext;
  calls: string[];
  executed: ExecuteNode[];
}

/** A context whose every operation is recorded; `over` replaces single operations. */
function fake(over: Partial<ToolContext> = {}, state: { lease?: LeaseRecord; snapshots?: RuntimeSnapshot[] } = {}): Fake {
  const calls: string[] = [];
  const executed: ExecuteNode[] = [];
  let lease = 'lease' in state ? state.lease : LEASE;
  const record =
    <A extends unknown[], R>(name: string, work: (...args: A) => R) =>
    (...args: A): R => {
      calls.push(name);
      return work(...args);
    };
  const base: ToolContext = {
    active: record('active', async () => undefined),
    me: record('me', async () => principal()),
    account: record('account', async () => account()),
    accounts: record('accounts', async () => ({ items: [], nextCursor: null })),
    lease: () => lease,
    snapshots: record('snapshots', async () => state.snapshots ?? [RUNNING]),
    start: record('start', async () => {
      lease = LEASE;
    }),
    stop: record('stop', async () => undefined),
    startSession: record('startSession', async () => ({ sessionId: 's' })),
    listSessions: record('listSessions', async () => ({ items: [] })),
    stopSession: record('stopSession', async (sessionId: string) => ({ sessionId, stopped: true })),
    paired: record('paired', async () => null),
    execute: record('execute', async (call: ExecuteNode) => {
      executed.push(call);
      return { kind: 'result', state: 'finished', output: { echoed: true } };
    }),
    content: record('content', async () => ({ id: 'c' })),
    automation: record('automation', async () => ({ id: 's' })),
    media: record('media', async (id: string) => ({ dataUrl: `data:image/png;base64,${id}`, filename: `${id}.png` })),
    now: () => NOW,
  };
  const context = { ...base };
  for (const [key, value] of Object.entries(over)) {
    (context as Record<string, unknown>)[key] = record(key, value as (...args: unknown[]) => unknown);
  }
  return { context, calls, executed };
}

describe('who may act', () => {
  it.each([
    ['another user', { user: { ...principal().user, id: 'user-2' } }],
    ['another organisation', { organization: { id: 'org-2', name: '别的' } }],
    ['an auditor', { role: 'auditor' }],
  ])('a request queued for someone else fails when the principal is %s', async (_name, over) => {
    const { context, calls } = fake({ me: async () => principal(over as Partial<Principal>) });
    await expect(executeToolRequest(request('list_accounts'), context)).rejects.toThrow(AGENT_MESSAGES.noIdentity);
    expect(calls).not.toContain('accounts');
  });

  it.each([
    ["another organisation's account", account({ organizationId: 'org-2' }), 'owner', false],
    ['an archived account', account({ state: 'archived' }), 'owner', false],
    ['a member without operator access', account({ accessRole: 'viewer' }), 'member', false],
    ['a member with operator access', account(), 'member', true],
    ['an admin without operator access', account({ accessRole: 'viewer' }), 'admin', true],
  ])('%s', async (_name, record, role, allowed) => {
    const { context, calls } = fake({ account: async () => record, me: async () => principal({ role }) });
    const answer = executeToolRequest(request('browser_snapshot', { accountId: ACCOUNT }), context);
    if (allowed) {
      await expect(answer).resolves.toMatchObject({ state: 'finished' });
    } else {
      await expect(answer).rejects.toThrow(AGENT_MESSAGES.noAccountPermission);
      expect(calls).not.toContain('execute');
    }
  });

  it("fails when the account's access is withdrawn while the browser pairs", async () => {
    const records = [account(), account({ accessRole: 'viewer' })];
    const { context, calls } = fake({ account: async () => records.shift() ?? account({ accessRole: 'viewer' }) });
    await expect(executeToolRequest(request('browser_snapshot', { accountId: ACCOUNT }), context)).rejects.toThrow(
      AGENT_MESSAGES.permissionChanged,
    );
    expect(calls).toContain('paired');
    expect(calls).not.toContain('execute');
  });

  it("lists only the accounts the principal may operate, keeping the page's cursor", async () => {
    const { context } = fake({
      accounts: async () => ({
        items: [account(), account({ id: 'acc-2', accessRole: 'viewer' }), account({ id: 'acc-3', state: 'archived' })],
        nextCursor: 'next',
      }),
    });
    const answer = await executeToolRequest(request('list_accounts', { search: '一' }), context);
    expect(answer).toEqual({
      state: 'finished',
      output: { items: [{ accountId: ACCOUNT, name: '账号一', platform: 'tiktok', state: 'active' }], nextCursor: 'next' },
    });
  });
});

describe("the account's browser", () => {
  const differing: [string, Partial<RuntimeSnapshot>][] = [
    ['account', { accountId: 'acc-2' }],
    ['lease', { leaseId: 'lease-2' }],
    ['session', { sessionId: 'sess-2' }],
    ['fencing token', { fencingToken: 8 }],
    ['fencing token written as text', { fencingToken: '7' as unknown as number }],
    ['status', { status: 'starting' as RuntimeSnapshot['status'] }],
  ];
  it.each(differing)("a snapshot with another %s is not this lease's browser: it is started", async (_name, over) => {
    const { context, calls } = fake({}, { snapshots: [{ ...RUNNING, ...over }] });
    await executeToolRequest(request('start_account', { accountId: ACCOUNT }), context);
    expect(calls).toContain('start');
  });

  it('answers a running browser without a second start, and ignores headless then', async () => {
    const start = vi.fn(async () => undefined);
    const { context } = fake({ start });
    const answer = await executeToolRequest(request('start_account', { accountId: ACCOUNT, headless: true }), context);
    expect(answer).toEqual({ state: 'finished', output: { accountId: ACCOUNT, running: true } });
    expect(start).not.toHaveBeenCalled();
  });

  it.each([
    ['start_account', { headless: true }, { agentMode: true, headless: true }],
    ['start_account', { headless: false }, { agentMode: true }],
    ['browser_snapshot', { headless: true }, { agentMode: true }],
  ])('%s with %j starts in agent mode with %j', async (tool, args, options) => {
    const starts: unknown[] = [];
    const { context } = fake({}, { lease: undefined, snapshots: [] });
    const started = context.start;
    context.start = async (record, given) => {
      starts.push(given);
      return started(record, given);
    };
    await executeToolRequest(request(tool, { accountId: ACCOUNT, ...args }), context);
    expect(starts).toEqual([options]);
  });

  it('fails when the start left no lease', async () => {
    const { context, calls } = fake({ start: async () => undefined }, { lease: undefined, snapshots: [] });
    await expect(executeToolRequest(request('browser_snapshot', { accountId: ACCOUNT }), context)).rejects.toThrow(
      AGENT_MESSAGES.browserNotStarted,
    );
    expect(calls).not.toContain('paired');
  });

  it('stops through the stop operation', async () => {
    const { context, calls } = fake();
    const answer = await executeToolRequest(request('stop_account', { accountId: ACCOUNT }), context);
    expect(answer).toEqual({ state: 'finished', output: { accountId: ACCOUNT, stopped: true } });
    expect(calls).toContain('stop');
    expect(calls).not.toContain('snapshots');
  });

  it("sends a disposable session's node to that session without any account check", async () => {
    const { context, calls, executed } = fake();
    await executeToolRequest(request('browser_snapshot', { sessionId: 'eph-1' }), context);
    expect(calls).not.toContain('account');
    expect(calls.slice(-4)).toEqual(['active', 'paired', 'active', 'execute']);
    expect(executed[0].sessionId).toBe('eph-1');
  });
});

describe('the node a browser tool sends', () => {
  it.each([
    ['browser_snapshot', {}, 'browser.snapshot', { mcp: true }],
    ['get_element_locator', { ref: 'e1' }, 'browser.getLocator', { ref: 'e1', mcp: true }],
    ['browser_tabs', { action: 'select', index: 1 }, 'browser.tabs', { index: 1, mcp: true, action: 'select' }],
    ['browser_action', { action: 'scroll', direction: 'down' }, 'browser.scrollPage', { direction: 'down', mcp: true }],
    [
      'browser_action',
      { action: 'scroll', direction: 'down', ref: 'e4' },
      'browser.scrollRef',
      { direction: 'down', ref: 'e4', mcp: true },
    ],
    [
      'browser_action',
      { action: 'navigate', url: 'https://example.test/' },
      'browser.navigate',
      { url: 'https://example.test/', mcp: true },
    ],
    ['browser_action', { action: 'click_at', x: 3, y: 4 }, 'browser.clickAt', { x: 3, y: 4, mcp: true }],
  ])('%s %j → %s', async (tool, args, type, config) => {
    const { context, executed } = fake();
    const answer = await executeToolRequest(request(tool, { accountId: ACCOUNT, ...args }), context);
    expect(executed).toEqual([{ sessionId: 'sess-1', commandId: 'req-1', node: { type, config }, deadlineAt: expect.any(String) }]);
    expect(answer).toEqual({ kind: 'result', state: 'finished', output: { echoed: true } });
  });

  it.each([
    ['browser_action', { action: 'teleport' }],
    ['browser_action', {}],
    ['browser_history', {}],
  ])('%s %j is refused before anything else happens', async (tool, args) => {
    const { context, calls } = fake();
    await expect(executeToolRequest(request(tool, { accountId: ACCOUNT, ...args }), context)).rejects.toThrow(AGENT_MESSAGES.unsupported);
    expect(calls).toEqual(['active', 'me']);
  });

  it.each([
    ["the request's deadline when it is nearer", NOW + 12_000, '2026-03-01T10:00:12.000Z'],
    ["30 s ahead when the request's is later", NOW + 180_000, '2026-03-01T10:00:30.000Z'],
  ])('its deadline is %s', async (_name, deadline, expected) => {
    const { context, executed } = fake();
    await executeToolRequest(request('browser_snapshot', { accountId: ACCOUNT }, deadline), context);
    expect(executed[0].deadlineAt).toBe(expected);
  });

  it('carries the media in order as assetsJson, in place of the ids', async () => {
    const { context, executed } = fake();
    await executeToolRequest(
      request('browser_action', { accountId: ACCOUNT, action: 'upload', ref: 'e2', mediaIds: ['m2', 'm1'], mediaId: 'm9' }),
      context,
    );
    expect(executed[0].node).toEqual({
      type: 'browser.uploadRef',
      config: {
        ref: 'e2',
        mcp: true,
        assetsJson: JSON.stringify([
          { dataUrl: 'data:image/png;base64,m2', filename: 'm2.png' },
          { dataUrl: 'data:image/png;base64,m1', filename: 'm1.png' },
        ]),
      },
    });
  });

  it('refuses assets over the total before anything reaches the browser', async () => {
    const half = 'x'.repeat(MAX_UPLOAD_CHARS / 2);
    const fetched: string[] = [];
    const { context, calls } = fake({
      media: async (id: string) => {
        fetched.push(id);
        return { dataUrl: id === 'm3' ? 'x' : half, filename: `${id}.png` };
      },
    });
    const upload = request('browser_action', { accountId: ACCOUNT, action: 'upload', ref: 'e2', mediaIds: ['m1', 'm2', 'm3'] });
    await expect(executeToolRequest(upload, context)).rejects.toThrow(AGENT_MESSAGES.uploadTooLarge);
    expect(fetched).toEqual(['m1', 'm2', 'm3']);
    expect(calls).not.toContain('execute');
  });
});

describe('service tools', () => {
  it.each([
    ['create_automation_script', { state: 'failed', errorCode: 'invalid_graph', message: '{"valid":false,"errors":["x"]}' }],
    ['update_automation_script', { state: 'failed', errorCode: 'invalid_graph', message: '{"valid":false,"errors":["x"]}' }],
    ['validate_automation_script', { state: 'finished', output: { valid: false, errors: ['x'] } }],
  ])('an invalid graph from %s answers %j', async (tool, expected) => {
    const { context } = fake({ automation: async () => ({ valid: false, errors: ['x'] }) });
    await expect(executeToolRequest(request(tool), context)).resolves.toEqual(expected);
  });

  // The request goes inactive (the sign-in changed, the gateway stopped waiting) while the tool runs.
  it.each([
    ['create_content', 'UnknownOutcome'],
    ['archive_content', 'UnknownOutcome'],
    ['upload_media', 'UnknownOutcome'],
    ['create_automation_script', 'UnknownOutcome'],
    ['run_automation_script', 'UnknownOutcome'],
    ['get_content', 'Error'],
    ['search_contents', 'Error'],
    ['list_automation_runs', 'Error'],
  ])('a request gone inactive once %s has run fails as %s', async (tool, name) => {
    let checks = 0;
    const { context } = fake({
      active: async () => {
        checks += 1;
        if (checks > 2) throw new Error(AGENT_MESSAGES.inactive);
      },
    });
    const failure = await executeToolRequest(request(tool), context).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).name).toBe(name);
  });

  it('brackets a content tool with the active check', async () => {
    const { context, calls } = fake();
    await executeToolRequest(request('get_content', { contentId: 'c' }), context);
    expect(calls).toEqual(['active', 'me', 'active', 'content', 'active']);
  });
});
