// The step loop: flow nodes are evaluated here, every other node is sent to
// the extension; each attempt is recorded at the service.
import type { NodeRecordBody } from '../api/automationApi';
import { deadlineAt, NODE_DEADLINE_MS } from '../contract/nodeContract';
import { exitTarget } from '../graph/exits';
import type { AutomationGraph, AutomationNode, RunInputs } from '../graph/graphTypes';
import { RETRIED_NODE_TYPES } from '../graph/nodeTypes';
import { resolveNodeConfig, resolveValue, type ReferenceScope } from '../graph/references';
import { runLease, type InterpreterEnvironment, type Progress, type SessionLease } from './environment';
import { HumanTakeoverPause, missingExitMessage, missingNodeMessage, MESSAGES, NodeExecutionFailed } from './errors';
import type { RunCursor } from './runCursor';
import { attachUploadAssets } from './uploadAssets';

export const MAX_RUN_STEPS = 1000;
export const RETRY_PAUSE_MS = 500;
export const MAX_RETRIES = 2;
export const RECORDED_TEXT_LIMIT = 4000;

export interface GraphRun {
  runId: string;
  lease: SessionLease;
  graph: AutomationGraph;
  inputs: RunInputs;
  cursor: RunCursor;
  progress: Progress;
}

type Output = Record<string, unknown>;

interface Evaluated {
  output: Output;
  exit: string;
  /** What the "finished" record carries, when not the output itself. */
  recorded?: Output;
}

function isObject(value: unknown): value is Output {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The output with each top-level text cut to its first 4000 characters. */
function shortened(output: Output): Output {
  const result: Output = {};
  for (const [key, value] of Object.entries(output)) {
    const kept = typeof value === 'string' ? value.slice(0, RECORDED_TEXT_LIMIT) : value;
    Object.defineProperty(result, key, { value: kept, enumerable: true, writable: true, configurable: true });
  }
  return result;
}

/** Runs the graph from the cursor until flow.end; the cursor moves as it goes. */
export async function executeAutomationGraph(env: InterpreterEnvironment, run: GraphRun): Promise<void> {
  const nodes = new Map(run.graph.nodes.map((node) => [node.id, node]));
  const { cursor } = run;
  while (cursor.steps < MAX_RUN_STEPS) {
    cursor.steps += 1;
    const node = nodes.get(cursor.current);
    if (!node) throw new Error(missingNodeMessage(cursor.current));
    run.progress(`执行节点：${node.id}（${node.type}）`);
    if (node.type === 'flow.end') return;

    const commandId = env.newId();
    const attempt = (cursor.attempts[node.id] ?? 0) + 1;
    cursor.attempts[node.id] = attempt;
    const record = (fields: Pick<NodeRecordBody, 'state' | 'output' | 'errorCode'>) =>
      env.service.recordAutomationNode(run.runId, {
        lease: runLease(run.lease),
        nodeId: node.id,
        attempt,
        commandId,
        ...fields,
      });
    await record({ state: 'started', output: {} });

    try {
      const evaluated = await evaluate(env, run, node, commandId);
      cursor.outputs[node.id] = evaluated.output;
      if (node.type === 'human.takeover') {
        await record({ state: 'finished', output: evaluated.output });
        cursor.current = exitTarget(node.next, 'success') ?? '';
        throw new HumanTakeoverPause(run.runId, MESSAGES.takeover);
      }
      const stored = await record({ state: 'finished', output: evaluated.recorded ?? shortened(evaluated.output) });
      if (node.type === 'content.save') cursor.outputs[node.id] = isObject(stored?.output) ? stored.output : {};
      const target = exitTarget(node.next, evaluated.exit);
      if (target === null) throw new Error(missingExitMessage(node.id, evaluated.exit));
      cursor.current = target;
    } catch (error) {
      if (error instanceof HumanTakeoverPause) throw error;
      const failed = error instanceof NodeExecutionFailed;
      await record(
        failed
          ? { state: 'failed', output: error.output, errorCode: error.errorCode }
          : { state: 'unknown', output: {}, errorCode: 'execution_unknown' },
      ).catch(() => undefined);
      if (failed && RETRIED_NODE_TYPES.has(node.type) && attempt <= MAX_RETRIES) {
        run.progress(`节点 ${node.id} 失败（${error.errorCode}），重试 ${attempt}/${MAX_RETRIES}`);
        await env.clock.sleep(RETRY_PAUSE_MS);
        continue;
      }
      throw error;
    }
  }
  throw new Error(MESSAGES.maxSteps);
}

function scopeOf(run: GraphRun): ReferenceScope {
  return { inputs: run.inputs, outputs: run.cursor.outputs };
}

async function evaluate(env: InterpreterEnvironment, run: GraphRun, node: AutomationNode, commandId: string): Promise<Evaluated> {
  const config = isObject(node.config) ? node.config : {};
  switch (node.type) {
    case 'content.save':
      return { output: {}, exit: 'success' };
    case 'flow.delay': {
      const duration = Number(resolveValue(config.durationMs, scopeOf(run)));
      if (Number.isFinite(duration) && duration > 0) await env.clock.sleep(duration);
      return { output: {}, exit: 'success' };
    }
    case 'flow.condition': {
      const value = Boolean(resolveValue(config.input, scopeOf(run)));
      return { output: { value }, exit: value ? 'true' : 'false' };
    }
    case 'flow.repeat': {
      const visits = run.cursor.repetitions[node.id] ?? 0;
      const looping = visits < Number(resolveValue(config.maxIterations, scopeOf(run)));
      // Visits are counted for the whole run and never reset: a loop inside
      // another loop runs its body on the outer loop's first pass only.
      run.cursor.repetitions[node.id] = visits + 1;
      return { output: { iteration: visits }, exit: looping ? 'body' : 'done' };
    }
    case 'human.takeover':
      return { output: { awaitingHuman: true }, exit: 'success' };
    default:
      return sendToExtension(env, run, node, config, commandId);
  }
}

async function sendToExtension(
  env: InterpreterEnvironment,
  run: GraphRun,
  node: AutomationNode,
  config: Output,
  commandId: string,
): Promise<Evaluated> {
  let sent = resolveNodeConfig(node.type, config, scopeOf(run));
  if (node.type === 'browser.javascript') {
    sent.runtimeContext = { input: run.inputs, steps: run.cursor.outputs };
  }
  if (node.type === 'browser.upload') {
    sent = await attachUploadAssets(sent, (assetId) => env.readAsset(run.runId, assetId));
  }
  sent.automation = true;

  const result = await env.shell.executeNode({
    sessionId: run.lease.sessionId,
    commandId,
    node: { ...node, config: sent },
    deadlineAt: deadlineAt(env.clock.now(), NODE_DEADLINE_MS),
  });
  const output = isObject(result.output) ? result.output : {};
  if (result.state === 'failed') throw new NodeExecutionFailed(result.errorCode || 'node_failed', output);
  if (result.state !== 'finished') throw new Error(result.errorCode || MESSAGES.uncertainResult);

  if (node.type === 'browser.screenshot') {
    if (typeof output.dataUrl !== 'string') throw new Error(MESSAGES.noScreenshotData);
    run.progress('上传截图…');
    const upload = await env.service.uploadAutomationScreenshot(run.runId, commandId, runLease(run.lease), output.dataUrl);
    const uploaded = { ...upload } as Output;
    return { output: uploaded, exit: 'success', recorded: { artifactId: commandId, sha256: upload.sha256, bytes: upload.bytes } };
  }
  if (node.type === 'browser.javascript') return { output, exit: 'success', recorded: output };
  return { output, exit: 'success' };
}
