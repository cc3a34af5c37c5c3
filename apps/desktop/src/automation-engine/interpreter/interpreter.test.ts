// The interpreter against the service stand-in, with a scripted bridge in
// place of the shell's automation commands and recording fakes of the account
// start and stop roads.
import { createHash } from 'node:crypto';

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { tokenStore } from '../../foundation/storage';
import { startStandinService, type StandinService } from '../../testing/standinService';
import { automationApi } from '../api/automationApi';
import type { AutomationRun, NodeRunRecord } from '../api/records';
import { readAutomationRunAsset } from '../api/runAsset';
import type { ExecuteNodeArgs, NodeExecutionResult } from '../contract/nodeContract';
import type { AutomationGraph, AutomationNode } from '../graph/graphTypes';
import type { InterpreterEnvironment, SessionLease, SessionRoads } from './environment';
import { HumanTakeoverPause, SessionStartFailed } from './errors';
import { createAutomationInterpreter } from './interpreter';
import { newRunCursor } from './runCursor';

const ORG = '0b7f3c2e-1111-4a4a-8a8a-000000000001';
const USER = '0b7f3c2e-2222-4a4a-8a8a-000000000002';
const ACCOUNT = '0b7f3c2e-3333-4a4a-8a8a-000000000003';
const PHOTO = '0b7f3c2e-4444-4a4a-8a8a-000000000004';
const TOKEN = 'interpreter-test-token';
const PNG_BYTES = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
const PNG_DATA_URL = `data:image/png;base64,${PNG_BYTES.toString('base64')}`;

let service: StandinService;

beforeAll(async () => {
  service = await startStandinService();
  await service.seed({
    organizations: [{ id: ORG, name: '测试组织' }],
    users: [{ id: USER, email: 'owner@example.com', password: 'password-1' }],
    memberships: [{ userId: USER, organizationId: ORG, role: 'owner' }],
    accounts: [{ id: ACCOUNT, organizationId: ORG, displayName: '账号一' }],
    tokens: [{ token: TOKEN, userId: USER, organizationId: ORG }],
  });
  await service.control('data', {
    media: [
      { id: PHOTO, kind: 'image', name: 'photo.png', size: PNG_BYTES.length, mimeType: 'image/png', status: 'ready', organizationId: ORG },
    ],
    mediaBytes: { [PHOTO]: PNG_BYTES.toString('base64') },
  });
});

afterAll(async () => {
  await service?.stop();
});

beforeEach(() => {
  tokenStore.save({ token: TOKEN });
});

// ---- fakes -----------------------------------------------------------------

type Answer = NodeExecutionResult | { reject: string };

/** The shell's automation commands: answers scripted per node id, consumed in order. */
class ScriptedBridge {
  readonly executed: ExecuteNodeArgs[] = [];
  readonly calls: string[] = [];
  /** A text fails the wait with an error of that message; any other value is thrown as it is. */
  failWait: unknown = null;
  private readonly answers = new Map<string, Answer[]>();

  answer(nodeId: string, ...answers: Answer[]): this {
    this.answers.set(nodeId, answers);
    return this;
  }

  sentNodes(): (AutomationNode & { config: Record<string, unknown> })[] {
    return this.executed.map((args) => args.node as AutomationNode & { config: Record<string, unknown> });
  }

  shell = {
    prepareSession: async (sessionId: string) => {
      this.calls.push(`prepare ${sessionId}`);
      return 'nonce-1';
    },
    waitSession: async (sessionId: string) => {
      this.calls.push(`wait ${sessionId}`);
      if (this.failWait) throw typeof this.failWait === 'string' ? new Error(this.failWait) : this.failWait;
    },
    executeNode: async (args: ExecuteNodeArgs): Promise<NodeExecutionResult> => {
      this.executed.push(args);
      const node = args.node as AutomationNode;
      const next = this.answers.get(node.id)?.shift();
      if (next && 'reject' in next) throw new Error(next.reject);
      if (next) return { kind: 'result', commandId: args.commandId, ...next };
      return { kind: 'result', commandId: args.commandId, state: 'finished', output: defaultOutput(node.type) };
    },
  };
}

function defaultOutput(type: string): Record<string, unknown> {
  if (type === 'browser.screenshot') return { dataUrl: PNG_DATA_URL };
  if (type === 'browser.read') return { text: '读到的文字'.repeat(1000) };
  if (type === 'browser.navigate') return { url: 'https://example.com/', title: 'Example' };
  if (type === 'browser.javascript') return { value: { title: 't', long: 'x'.repeat(5000) } };
  return {};
}

/** The account roads, recording what they were asked. */
function fakeRoads(log: string[], mode = 'persistent'): SessionRoads & { lease: SessionLease } {
  const lease: SessionLease = {
    accountId: ACCOUNT,
    leaseId: crypto.randomUUID(),
    sessionId: crypto.randomUUID(),
    deviceId: 'device-1',
    fencingToken: 7,
    userDataMode: mode,
    userDataRevision: 3,
  };
  return {
    lease,
    readAccount: async (id) => ({ id, connectionMode: 'direct' }),
    networkProfiles: async () => [],
    testProxy: async () => undefined,
    acquireLease: async () => {
      log.push('acquire');
      return lease;
    },
    startHeartbeat: () => () => log.push('heartbeat timer stopped'),
    currentLease: (given) => given,
    heartbeat: async (given) => {
      log.push('heartbeat');
      return given;
    },
    restoreUserData: async () => void log.push('restore'),
    launch: async (_account, _lease, _proxy, bootstrapUrl) => void log.push(`launch ${bootstrapUrl}`),
    reportRunning: async (given) => {
      log.push('running');
      return { ...given, state: 'running' };
    },
    stopLocalBrowser: async (_id, given) => void log.push(`stop browser ${given.leaseId}`),
    releaseLease: async (_lease, reason) => void log.push(`release ${reason}`),
    forgetLease: () => void log.push('forget'),
    stopAccount: async (id) => void log.push(`stop flow ${id}`),
  };
}

interface Harness {
  bridge: ScriptedBridge;
  log: string[];
  progress: string[];
  sleeps: number[];
  lease: SessionLease;
  tasks: { begun: number; ended: number };
  interpreter: ReturnType<typeof createAutomationInterpreter>;
}

function harness(
  options: {
    desktop?: boolean;
    mode?: string;
    service?: Partial<InterpreterEnvironment['service']>;
    roads?: Partial<SessionRoads>;
  } = {},
): Harness {
  const bridge = new ScriptedBridge();
  const log: string[] = [];
  const progress: string[] = [];
  const sleeps: number[] = [];
  const roads = fakeRoads(log, options.mode);
  const tasks = { begun: 0, ended: 0 };
  const env: InterpreterEnvironment = {
    service: { ...automationApi, ...options.service },
    shell: bridge.shell,
    roads: { ...roads, ...options.roads },
    readAsset: readAutomationRunAsset,
    clock: { now: () => Date.parse('2026-12-14T01:00:00Z'), sleep: async (ms) => void sleeps.push(ms) },
    newId: () => crypto.randomUUID(),
    isDesktop: () => options.desktop ?? true,
    beginLocalTask: () => {
      tasks.begun += 1;
      return () => void (tasks.ended += 1);
    },
  };
  return { bridge, log, progress, sleeps, lease: roads.lease, tasks, interpreter: createAutomationInterpreter(env) };
}

// ---- graphs and runs -------------------------------------------------------------

function node(id: string, type: string, config: Record<string, unknown> = {}, next: Record<string, string> = {}): AutomationNode {
  return { id, type, version: 1, config, next };
}

/** A chain along "success" ending in flow.end. */
function chain(...nodes: [string, string, Record<string, unknown>?][]): AutomationGraph {
  const list = nodes.map(([id, type, config], index) =>
    node(id, type, config ?? {}, index + 1 < nodes.length ? { success: nodes[index + 1][0] } : { success: 'end' }),
  );
  return { schemaVersion: 1, entry: list[0]?.id ?? 'end', nodes: [...list, node('end', 'flow.end')] };
}

async function scriptOf(graph: AutomationGraph): Promise<string> {
  return (await automationApi.createAutomationScript({ name: '测试脚本', platform: '通用', graph })).id;
}

async function directRun(h: Harness, graph: AutomationGraph, inputs: Record<string, unknown> = {}) {
  const scriptId = await scriptOf(graph);
  const requestId = crypto.randomUUID();
  const started = await h.interpreter.startAutomationScriptRun(scriptId, ACCOUNT, 1, inputs, (text) => h.progress.push(text), requestId);
  const outcome = await started.completion.then(
    (run) => ({ run, error: undefined as unknown }),
    (error: unknown) => ({ run: undefined as AutomationRun | undefined, error }),
  );
  return { ...outcome, runId: started.run.id, requestId };
}

interface Patch {
  state: string;
  expectedVersion: number;
  businessOutcome?: string;
  commitOutcome?: string;
  directRequestId?: string;
  lease?: { leaseId: string };
}

async function patches(runId: string): Promise<Patch[]> {
  return (await service.received(`/api/v1/automation/runs/${runId}`))
    .filter((request) => request.method === 'PATCH')
    .map((request) => JSON.parse(request.body ?? '{}') as Patch);
}

async function nodeRecords(runId: string): Promise<NodeRunRecord[]> {
  return (await automationApi.listAutomationNodeRuns(runId)).items;
}

const summary = (records: NodeRunRecord[]) => records.map((record) => `${record.nodeId}#${record.attempt} ${record.state}`);

// ---- tests ------------------------------------------------------------------------

describe('a run that completes', () => {
  it('reports each state with the last state version, records every node and closes the browser', async () => {
    const h = harness();
    const graph: AutomationGraph = {
      ...chain(
        ['open', 'browser.navigate', { url: 'https://example.com/form' }],
        ['wait', 'browser.wait', { selector: 'form' }],
        ['name', 'browser.fill', { selector: '#name', value: '$input.name', gone: '$input.missing' }],
        ['photo', 'browser.upload', { selector: '#photo', assetId: '$input.photo' }],
        ['send', 'browser.click', { selector: '#send' }],
        ['read', 'browser.read', { selector: '#result' }],
        ['js', 'browser.javascript', { code: 'return $steps.read.text.length;', timeoutMs: 1000 }],
        ['shot', 'browser.screenshot'],
        ['save', 'content.save', { content: '$js.value' }],
      ),
      inputs: [
        { key: 'name', label: '名字', type: 'string', required: true },
        { key: 'photo', label: '照片', type: 'asset', required: true },
      ],
    };
    const { run, error, runId, requestId } = await directRun(h, graph, { name: '小王', photo: PHOTO });
    expect(error).toBeUndefined();
    expect(run).toMatchObject({ state: 'completed', businessOutcome: 'succeeded', commitOutcome: 'succeeded' });

    const writes = await patches(runId);
    expect(writes.map((write) => [write.state, write.expectedVersion, write.businessOutcome, write.commitOutcome])).toEqual([
      ['acquiring', 1, undefined, undefined],
      ['preparing', 2, 'unknown', 'pending'],
      ['running', 3, 'unknown', 'pending'],
      ['stopping', 4, 'succeeded', 'pending'],
      ['committing', 5, 'succeeded', 'succeeded'],
      ['completed', 6, 'succeeded', 'succeeded'],
    ]);
    expect(writes[0].directRequestId).toBe(requestId);
    expect(writes.slice(1).every((write) => write.lease?.leaseId === h.lease.leaseId)).toBe(true);

    expect(h.log).toEqual([
      'acquire',
      'restore',
      'heartbeat',
      'launch chrome-extension://bockjhhdehmhhgeplhfbiihlffdaahib/bootstrap.html#nonce-1',
      'running',
      'heartbeat timer stopped',
      `stop flow ${ACCOUNT}`,
    ]);
    expect(h.bridge.calls).toEqual([`prepare ${h.lease.sessionId}`, `wait ${h.lease.sessionId}`]);

    const sent = h.bridge.sentNodes();
    expect(sent.map((item) => item.id)).toEqual(['open', 'wait', 'name', 'photo', 'send', 'read', 'js', 'shot']);
    expect(sent.every((item) => item.config.automation === true)).toBe(true);
    expect(sent[2].config).toEqual({ selector: '#name', value: '小王', automation: true });
    expect(sent[3].config).toMatchObject({ assetId: PHOTO, assetsFormat: 'json' });
    expect(JSON.parse(sent[3].config.assetsJson as string)).toEqual([{ dataUrl: PNG_DATA_URL, filename: 'photo.png' }]);
    expect(sent[6].config.code).toBe('return $steps.read.text.length;');
    expect(sent[6].config.runtimeContext).toMatchObject({ input: { name: '小王' }, steps: { read: { text: expect.any(String) } } });
    expect(new Set(h.bridge.executed.map((args) => args.commandId)).size).toBe(8);
    expect(h.bridge.executed[0].deadlineAt).toBe('2026-12-14T01:00:30.000Z');

    const records = await nodeRecords(runId);
    expect(summary(records)).toEqual(
      ['open', 'wait', 'name', 'photo', 'send', 'read', 'js', 'shot', 'save'].map((id) => `${id}#1 finished`),
    );
    const byNode = Object.fromEntries(records.map((record) => [record.nodeId, record]));
    expect((byNode.read.output?.text as string).length).toBe(4000);
    expect((byNode.js.output?.value as { long: string }).long.length).toBe(5000);
    const shotCommand = h.bridge.executed[7].commandId;
    expect(byNode.shot.output).toEqual({
      artifactId: shotCommand,
      sha256: createHashHex(PNG_BYTES),
      bytes: PNG_BYTES.length,
    });
    expect(byNode.save.output).toEqual({ collection: { id: expect.any(String) } });
    const stored = (await service.control<{ automation: { contents: { value: unknown }[] } }>('data')).automation.contents;
    expect(stored.at(-1)?.value).toEqual({ title: 't', long: 'x'.repeat(5000) });

    expect(h.progress).toContain('执行节点：open（browser.navigate）');
    expect(h.progress).toContain('上传截图…');
    expect(h.progress.slice(-2)).toEqual(['关闭浏览器并提交账号数据…', '任务已完成']);
    expect(h.tasks).toEqual({ begun: 1, ended: 1 });
  });

  it('a graph that starts at flow.end records nothing and still stops and commits', async () => {
    const h = harness({ mode: 'ephemeral' });
    const { run, runId } = await directRun(h, { schemaVersion: 1, entry: 'end', nodes: [node('end', 'flow.end')] });
    expect(run?.state).toBe('completed');
    expect(await nodeRecords(runId)).toEqual([]);
    expect((await patches(runId)).map((write) => write.state)).toEqual([
      'acquiring',
      'preparing',
      'running',
      'stopping',
      'committing',
      'completed',
    ]);
    expect(h.progress).toContain('关闭浏览器并清理临时数据…');
  });
});

function createHashHex(bytes: Buffer): string {
  return createHash('sha256').update(bytes).digest('hex');
}

describe('loops', () => {
  it.each([
    [
      'a single loop',
      {
        schemaVersion: 1,
        entry: 'loop',
        nodes: [
          node('loop', 'flow.repeat', { maxIterations: 3 }, { body: 'step', done: 'end' }),
          node('step', 'flow.delay', { durationMs: 1 }, { success: 'loop' }),
          node('end', 'flow.end'),
        ],
      },
      { loop: 4, step: 3 },
    ],
    [
      'a loop inside a loop (2 x 3): the inner count is never reset, so its body runs on the first outer pass only',
      {
        schemaVersion: 1,
        entry: 'outer',
        nodes: [
          node('outer', 'flow.repeat', { maxIterations: 2 }, { body: 'inner', done: 'end' }),
          node('inner', 'flow.repeat', { maxIterations: 3 }, { body: 'step', done: 'outer' }),
          node('step', 'flow.delay', { durationMs: 1 }, { success: 'inner' }),
          node('end', 'flow.end'),
        ],
      },
      { outer: 3, inner: 5, step: 3 },
    ],
  ])('%s runs its body the right number of times', async (_, graph, visits) => {
    const h = harness();
    const { run, runId } = await directRun(h, graph as AutomationGraph);
    expect(run?.state).toBe('completed');
    const finished = (await nodeRecords(runId)).filter((record) => record.state === 'finished');
    const counts: Record<string, number> = {};
    for (const record of finished) counts[record.nodeId] = (counts[record.nodeId] ?? 0) + 1;
    expect(counts).toEqual(visits);
    const first = finished.filter((record) => record.nodeId === (graph.entry === 'loop' ? 'loop' : 'inner'));
    expect(first.slice(0, 4).map((record) => record.output)).toEqual([0, 1, 2, 3].map((iteration) => ({ iteration })));
  });
});

describe('references in flow nodes', () => {
  it("a delay and a loop count read from the run's inputs", async () => {
    const h = harness();
    const graph = {
      schemaVersion: 1,
      entry: 'loop',
      inputs: [
        { key: 'n', label: '次数', type: 'number', required: true },
        { key: 'wait', label: '等待', type: 'number', required: true },
      ],
      nodes: [
        node('loop', 'flow.repeat', { maxIterations: '$input.n' }, { body: 'step', done: 'end' }),
        node('step', 'flow.delay', { durationMs: '$input.wait' }, { success: 'loop' }),
        node('end', 'flow.end'),
      ],
    };
    const { run, runId } = await directRun(h, graph as AutomationGraph, { n: 2, wait: 1500 });
    expect(run?.state).toBe('completed');
    const finished = (await nodeRecords(runId)).filter((record) => record.state === 'finished');
    expect(finished.map((record) => record.nodeId)).toEqual(['loop', 'step', 'loop', 'step', 'loop']);
    expect(h.sleeps).toEqual([1500, 1500]);
  });
});

describe('failed and uncertain nodes', () => {
  const failed = (errorCode: string): Answer => ({ state: 'failed', errorCode, output: { detail: errorCode } });

  it.each([
    {
      name: 'browser.read failing three times is tried three times',
      type: 'browser.read',
      answers: [failed('element_not_found'), failed('element_not_found'), failed('timeout')],
      records: ['step#1 failed', 'step#2 failed', 'step#3 failed'],
      codes: ['element_not_found', 'element_not_found', 'timeout'],
      retries: ['节点 step 失败（element_not_found），重试 1/2', '节点 step 失败（element_not_found），重试 2/2'],
      message: 'timeout',
    },
    {
      name: 'browser.click failing once fails at once',
      type: 'browser.click',
      answers: [failed('element_not_found')],
      records: ['step#1 failed'],
      codes: ['element_not_found'],
      retries: [],
      message: 'element_not_found',
    },
    {
      name: 'an uncertain answer is unknown and not retried',
      type: 'browser.read',
      answers: [{ state: 'running' } as Answer],
      records: ['step#1 unknown'],
      codes: ['execution_unknown'],
      retries: [],
      message: '节点执行结果不确定',
    },
    {
      name: 'a rejected command is unknown and not retried',
      type: 'browser.wait',
      answers: [{ reject: 'automation command result unknown' }],
      records: ['step#1 unknown'],
      codes: ['execution_unknown'],
      retries: [],
      message: 'automation command result unknown',
    },
  ])('$name', async ({ type, answers, records, codes, retries, message }) => {
    const h = harness();
    h.bridge.answer('step', ...answers).answer('failure_screenshot', { state: 'finished', output: { dataUrl: PNG_DATA_URL } });
    const { error, runId } = await directRun(h, chain(['step', type, { selector: '#x' }]));
    expect((error as Error).message).toBe(message);

    const stepRecords = (await nodeRecords(runId)).filter((record) => record.state !== 'started');
    expect(summary(stepRecords)).toEqual(records);
    expect(stepRecords.map((record) => record.errorCode)).toEqual(codes);
    expect(h.progress.filter((text) => text.includes('重试'))).toEqual(retries);
    expect(h.sleeps).toEqual(retries.map(() => 500));

    const run = await automationApi.getAutomationRun(runId);
    expect(run).toMatchObject({ state: 'failed', businessOutcome: 'failed', commitOutcome: 'failed' });
    expect(run.failureScreenshotId).toBe(h.bridge.executed.at(-1)?.commandId);
    expect((await patches(runId)).slice(-2).map((write) => [write.state, write.businessOutcome])).toEqual([
      ['stopping', 'failed'],
      ['failed', 'failed'],
    ]);
    expect(h.log).toContain(`stop flow ${ACCOUNT}`);
    expect(h.progress).toContain('失败现场截图已上传，正在结束任务…');
  });

  it('a graph that never ends stops after 1000 steps', async () => {
    // The step rule alone: node records go to a counter instead of the service.
    const recorded: string[] = [];
    const h = harness({
      service: { recordAutomationNode: async (_runId, body) => (recorded.push(body.state), { ...body }) as never },
    });
    const graph: AutomationGraph = {
      schemaVersion: 1,
      entry: 'a',
      nodes: [node('a', 'flow.delay', {}, { success: 'b' }), node('b', 'flow.delay', {}, { success: 'a' })],
    };
    const cursor = newRunCursor('a');
    await expect(
      h.interpreter.executeAutomationGraph({ runId: 'r', lease: h.lease, graph, inputs: {}, cursor, progress: () => undefined }),
    ).rejects.toThrow('脚本超过最大执行步数');
    expect(cursor.steps).toBe(1000);
    expect(recorded.filter((state) => state === 'finished')).toHaveLength(1000);
  });

  it('an upload whose asset reference does not resolve sends nothing', async () => {
    const h = harness();
    const { error, runId } = await directRun(h, chain(['photo', 'browser.upload', { selector: '#f', assetId: '$input.photo' }]));
    expect((error as Error).message).toBe('上传节点缺少素材 ID');
    expect(h.bridge.sentNodes().map((item) => item.id)).toEqual(['failure_screenshot']);
    expect(summary((await nodeRecords(runId)).filter((record) => record.state !== 'started'))).toEqual(['photo#1 unknown']);
  });

  it("a missing exit fails after the node's finished record", async () => {
    const h = harness();
    const graph: AutomationGraph = {
      schemaVersion: 1,
      entry: 'c',
      nodes: [node('c', 'flow.condition', { input: '$input.flag' }, { true: 'c' })],
    };
    const { error, runId } = await directRun(h, graph, { flag: false });
    expect((error as Error).message).toBe('节点 c 没有 false 出口');
    expect(summary(await nodeRecords(runId))).toEqual(['c#1 unknown']);
  });
});

describe('session set-up', () => {
  it('failing at pairing photographs, stops the browser, releases the lease and fails the run with that lease', async () => {
    const h = harness();
    h.bridge.failWait = 'automation extension did not pair with this browser session';
    h.bridge.answer('failure_screenshot', { state: 'failed', errorCode: 'automation extension is not paired' });
    const { error, runId } = await directRun(h, chain(['open', 'browser.navigate', { url: 'https://example.com/' }]));
    expect(error).toBeInstanceOf(SessionStartFailed);
    expect((error as SessionStartFailed).lease.leaseId).toBe(h.lease.leaseId);
    expect(h.bridge.sentNodes().map((item) => item.id)).toEqual(['failure_screenshot']);
    expect(h.log.slice(-4)).toEqual([`stop browser ${h.lease.leaseId}`, 'release start_failed', 'forget', 'heartbeat timer stopped']);
    expect(h.progress).toContain('失败现场截图保存失败：automation extension is not paired；正在结束任务…');
    const writes = await patches(runId);
    expect(writes.map((write) => write.state)).toEqual(['acquiring', 'failed']);
    expect(writes[1].lease?.leaseId).toBe(h.lease.leaseId);
    expect(await automationApi.getAutomationRun(runId)).toMatchObject({ state: 'failed', commitOutcome: 'failed' });
  });

  it("a session that fails without an answer of its own says so in the front end's words, not the browser's", async () => {
    const h = harness();
    h.bridge.failWait = new TypeError('Failed to fetch');
    const { error } = await directRun(h, chain(['open', 'browser.navigate', { url: 'https://example.com/' }]));
    expect(error).toBeInstanceOf(SessionStartFailed);
    expect((error as SessionStartFailed).message).toBe('操作失败，请重试');
  });
});

describe('direct starts', () => {
  it('a lease refused before any session abandons the claimed run', async () => {
    const h = harness({
      roads: {
        acquireLease: async () => {
          throw new Error('账号正在其他设备运行');
        },
      },
    });
    const { error, runId } = await directRun(h, chain());
    expect((error as Error).message).toBe('账号正在其他设备运行');
    expect((await patches(runId)).map((write) => [write.state, write.directRequestId !== undefined])).toEqual([
      ['acquiring', true],
      ['failed', true],
    ]);
    expect(await automationApi.getAutomationRun(runId)).toMatchObject({ state: 'failed' });
    expect(h.bridge.executed).toEqual([]);
  });

  it('a claim answered 409 while the run is still pending fails with that error', async () => {
    const h = harness();
    const scriptId = await scriptOf(chain());
    const requestId = crypto.randomUUID();
    const pending = await automationApi.runAutomationScript(scriptId, { accountId: ACCOUNT, scriptVersion: 1, inputs: {}, requestId });
    await service.control('answers', {
      method: 'PATCH',
      path: `/api/v1/automation/runs/${pending.id}`,
      answers: [{ status: 409, json: { message: '执行实例已被其他请求处理' } }],
    });
    await expect(h.interpreter.startAutomationScriptRun(scriptId, ACCOUNT, 1, {}, () => undefined, requestId)).rejects.toMatchObject({
      status: 409,
      message: '执行实例已被其他请求处理',
    });
    expect(h.tasks).toEqual({ begun: 1, ended: 1 });
    expect(h.log).toEqual([]);
  });

  it('a run claimed elsewhere meanwhile is returned unrun', async () => {
    const h = harness();
    const scriptId = await scriptOf(chain());
    const requestId = crypto.randomUUID();
    const started = await h.interpreter.startAutomationScriptRun(
      scriptId,
      ACCOUNT,
      1,
      {},
      () => undefined,
      requestId,
      async () => {
        const [run] = (await automationApi.listAutomationRunsForScript(scriptId)).items;
        if (run.state === 'pending') await automationApi.updateDirectRunStart(run.id, requestId, run.stateVersion, 'acquiring');
      },
    );
    expect(started.run.state).toBe('acquiring');
    await expect(started.completion).resolves.toMatchObject({ state: 'acquiring' });
    expect(h.log).toEqual([]);
    expect(h.tasks).toEqual({ begun: 1, ended: 1 });
  });

  it('a precheck that fails after the claim abandons the run', async () => {
    const h = harness();
    const scriptId = await scriptOf(chain());
    let calls = 0;
    const failing = async () => {
      calls += 1;
      if (calls === 2) throw new Error('请求已结束');
    };
    await expect(
      h.interpreter.startAutomationScriptRun(scriptId, ACCOUNT, 1, {}, () => undefined, crypto.randomUUID(), failing),
    ).rejects.toThrow('请求已结束');
    const [run] = (await automationApi.listAutomationRunsForScript(scriptId)).items;
    expect(run).toMatchObject({ state: 'failed', businessOutcome: 'failed' });
    expect(h.tasks).toEqual({ begun: 1, ended: 1 });
  });

  it.each([
    [
      'a script run',
      (h: Harness) => h.interpreter.startAutomationScriptRun('s', ACCOUNT, 1, {}, () => undefined, 'r'),
      '请在 Ostrelin 桌面客户端中运行脚本',
    ],
    [
      'a task run',
      (h: Harness) => h.interpreter.runAutomationTaskLocally({} as never, () => undefined),
      '本地自动化仅支持在 Ostrelin 桌面客户端运行，请使用云端执行',
    ],
    [
      'a resume',
      (h: Harness) => h.interpreter.resumeAutomationRunLocally('r', () => undefined),
      '请在 Ostrelin 桌面客户端中恢复本地自动化',
    ],
  ])('outside the desktop %s is refused before the service is asked', async (_, start, message) => {
    const h = harness({ desktop: false });
    await expect(start(h)).rejects.toThrow(message);
    expect(h.tasks.begun).toBe(0);
  });
});

describe('human takeover', () => {
  it('pauses with the browser open and resumes after the takeover node', async () => {
    const h = harness();
    const graph = chain(
      ['open', 'browser.navigate', { url: 'https://example.com/' }],
      ['human', 'human.takeover'],
      ['read', 'browser.read', { selector: 'body' }],
    );
    const { error, runId } = await directRun(h, graph);
    expect(error).toBeInstanceOf(HumanTakeoverPause);
    expect(h.progress.at(-1)).toBe('已暂停：任务需要人工接管当前账号浏览器');
    expect(await automationApi.getAutomationRun(runId)).toMatchObject({ state: 'paused_for_human' });
    expect(h.log).not.toContain(`stop flow ${ACCOUNT}`);
    const paused = h.interpreter.pausedRuns.get(runId);
    expect(paused?.cursor).toMatchObject({ current: 'read', steps: 2 });
    expect(h.tasks).toEqual({ begun: 1, ended: 1 });

    await expect(h.interpreter.resumeAutomationRun('elsewhere', () => undefined)).rejects.toThrow(
      '暂停的任务不在当前桌面会话中，请检查账号浏览器并在账号列表停止会话',
    );
    const resumed = await h.interpreter.resumeAutomationRunLocally(runId, (text) => h.progress.push(text));
    expect(resumed.state).toBe('completed');
    expect(paused?.cursor.steps).toBe(4);
    expect(h.interpreter.pausedRuns.has(runId)).toBe(false);
    expect(summary((await nodeRecords(runId)).filter((record) => record.state !== 'started'))).toEqual([
      'open#1 finished',
      'human#1 finished',
      'read#1 finished',
    ]);
    expect((await patches(runId)).map((write) => write.state)).toEqual([
      'acquiring',
      'preparing',
      'running',
      'paused_for_human',
      'running',
      'stopping',
      'committing',
      'completed',
    ]);
    expect(h.tasks).toEqual({ begun: 2, ended: 2 });
  });
});
