// Every call of the automation area to the organisation's service. The module
// keeps no state; the agent tool executor receives the whole object.
import { jsonBody, request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import { withId } from '../../api/read';
import { readRun, readRunPage } from './runRecord';
import { readScript, readScriptList } from './scriptRecord';
import { timeoutSignal } from '../../foundation/timers';
import type { AutomationGraph, NodeTypeDefinition, RunInputs } from '../graph/graphTypes';
import { scriptDisplayVersion } from '../graph/scriptDisplayVersion';
import type {
  AutomationRecording,
  AutomationScript,
  AutomationScriptReference,
  AutomationScriptVersion,
  AutomationTask,
  ItemsPage,
  NodeRunRecord,
  PublicSubmission,
  RunLease,
  ScreenshotAccess,
  ScreenshotUpload,
} from './records';

/** The upload of a failure screenshot gives up after this long. */
export const FAILURE_SCREENSHOT_UPLOAD_LIMIT_MS = 15_000;

type Query = [string, string | number | undefined | null][];

/** `path` with the given query members, in order, leaving out empty ones. */
function withQuery(path: string, query: Query): string {
  const params = new URLSearchParams();
  for (const [key, value] of query) {
    if (value !== undefined && value !== null && value !== '') params.append(key, String(value));
  }
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

const get = <T>(path: string) => request<T>(path);
const send = <T>(method: string, path: string, body?: unknown, signal?: AbortSignal) =>
  request<T>(path, { method, ...(body === undefined ? {} : { body: jsonBody(body) }), ...(signal ? { signal } : {}) });

/** Async so that an id refused as a path segment becomes a rejection. */
const script = async (id: string) => `/automation/scripts/${seg(id)}`;
const task = async (id: string) => `/automation/tasks/${seg(id)}`;
const run = async (id: string) => `/automation/runs/${seg(id)}`;

export interface ScriptBody {
  name: string;
  platform: string;
  graph: AutomationGraph;
}

export interface RunFilter {
  limit?: number;
  accountId?: string;
  scriptId?: string;
  cursor?: string;
}

export interface PublicSubmissionFilters {
  sourceScriptId?: string;
  search?: string;
  state?: string;
}

export interface RunStateReport {
  lease: RunLease;
  expectedVersion: number;
  state: string;
  businessOutcome: string;
  commitOutcome: string;
}

export interface NodeRecordBody {
  lease: RunLease;
  nodeId: string;
  attempt: number;
  commandId: string;
  state: NodeRunRecord['state'];
  output: Record<string, unknown>;
  errorCode?: string;
}

export interface TaskBody {
  accountId: string;
  scriptId: string;
  inputs: RunInputs;
  scheduledAt?: string | null;
  executionTarget: string;
  versionPolicy: string;
  scriptVersion: number;
}

export const automationApi = {
  listAutomationScripts: async () => readScriptList(await get('/automation/scripts')) as ItemsPage<AutomationScript>,
  getAutomationScript: async (id: string, version?: number) =>
    readScript(withId(id, await get(withQuery(await script(id), [['version', version || undefined]])))),
  createAutomationScript: async (body: ScriptBody) => readScript(await send('POST', '/automation/scripts', body)),
  createAutomationScriptIdempotent: async (body: ScriptBody & { requestId: string }) =>
    readScript(await send('POST', '/automation/scripts', body)),
  publishAutomationScript: async (id: string, graph: AutomationGraph, name: string) =>
    readScript(await send('PUT', await script(id), { graph, name })),
  deleteAutomationScript: async (id: string) => send<void>('DELETE', await script(id)),
  listAutomationScriptReferences: async (id: string) => get<ItemsPage<AutomationScriptReference>>(`${await script(id)}/references`),
  listAutomationVersions: async (id: string) => get<ItemsPage<AutomationScriptVersion>>(`${await script(id)}/versions`),
  copyAutomationScript: async (id: string, body: ScriptBody & { version: number }) =>
    readScript(await send('POST', `${await script(id)}/copy`, body)),
  submitPublicScript: async (id: string, description: string) =>
    send<PublicSubmission>('POST', `${await script(id)}/public`, { description, acknowledged: true }),
  listPublicSubmissions: (offset = 0, filters: PublicSubmissionFilters = {}) =>
    get<ItemsPage<PublicSubmission>>(
      withQuery('/automation/public-submissions', [
        ['offset', offset],
        ['sourceScriptId', filters.sourceScriptId],
        ['search', filters.search],
        ['state', filters.state],
      ]),
    ),
  withdrawPublicSubmission: async (scriptId: string, version: number) =>
    send<PublicSubmission>('POST', `/automation/public-submissions/${seg(scriptId)}/${seg(String(version))}/withdraw`),
  listAutomationNodeTypes: () => get<ItemsPage<NodeTypeDefinition>>('/automation/node-types'),
  getAutomationSchema: () => get<unknown>('/automation/schema'),
  validateAutomationScript: (body: ScriptBody) =>
    send<{ valid: boolean } & Record<string, unknown>>('POST', '/automation/scripts/validate', body),
  runAutomationScript: async (id: string, body: { accountId: string; scriptVersion: number; inputs: RunInputs; requestId: string }) =>
    readRun(await send('POST', `${await script(id)}/runs`, body)),
  listAutomationRunsForScript: async (id: string, cursor = '', limit = 20) =>
    readRunPage(
      await get(
        withQuery(`${await script(id)}/runs`, [
          ['limit', limit],
          ['cursor', cursor],
        ]),
      ),
    ),
  createAutomationTask: (body: TaskBody) => {
    const { scheduledAt, ...rest } = body;
    return send<AutomationTask>('POST', '/automation/tasks', scheduledAt ? { ...rest, scheduledAt } : rest);
  },
  listAccountAutomationTasks: (accountId: string) =>
    get<ItemsPage<AutomationTask>>(withQuery('/automation/tasks', [['accountId', accountId]])),
  getAutomationTask: async (id: string) => get<AutomationTask>(await task(id)),
  updateAutomationTask: async (
    id: string,
    body: Pick<TaskBody, 'versionPolicy' | 'scriptVersion' | 'inputs' | 'scheduledAt' | 'executionTarget'> & {
      state: string;
    },
  ) => send<AutomationTask>('PATCH', await task(id), body),
  setAutomationTaskState: async (id: string, state: AutomationTask['state']) => send<AutomationTask>('PATCH', await task(id), { state }),
  listDueAutomationTasks: () => get<ItemsPage<AutomationTask>>('/automation/tasks/due'),
  listAutomationRunsForTask: async (id: string) => readRunPage(await get(`${await task(id)}/runs`)),
  createAutomationRun: async (taskId: string, requestId: string) =>
    readRun(await send('POST', `${await task(taskId)}/runs`, { requestId })),
  listAutomationRuns: async (filter: RunFilter = {}) =>
    readRunPage(
      await get(
        withQuery('/automation/runs', [
          ['limit', filter.limit ?? 20],
          ['accountId', filter.accountId],
          ['scriptId', filter.scriptId],
          ['cursor', filter.cursor],
        ]),
      ),
    ),
  listAutomationRunsForAccount: (accountId: string, cursor = '', limit = 20) =>
    automationApi.listAutomationRuns({ accountId, cursor, limit }),
  getAutomationRun: async (id: string) => readRun(withId(id, await get(await run(id)))),
  updateAutomationRun: async (id: string, body: RunStateReport) => readRun(withId(id, await send('PATCH', await run(id), body))),
  updateDirectRunStart: async (id: string, requestId: string, expectedVersion: number, state: 'acquiring' | 'failed') =>
    readRun(withId(id, await send('PATCH', await run(id), { directRequestId: requestId, expectedVersion, state }))),
  deleteAutomationRun: async (id: string) => send<void>('DELETE', await run(id)),
  listAutomationNodeRuns: async (runId: string) => get<ItemsPage<NodeRunRecord>>(`${await run(runId)}/nodes`),
  recordAutomationNode: async (runId: string, body: NodeRecordBody) => send<NodeRunRecord>('POST', `${await run(runId)}/nodes`, body),
  getAutomationScreenshot: async (runId: string, commandId: string) =>
    get<ScreenshotAccess>(`${await run(runId)}/screenshots/${seg(commandId)}`),
  uploadAutomationScreenshot: async (runId: string, commandId: string, lease: RunLease, dataUrl: string) =>
    send<ScreenshotUpload>('POST', `${await run(runId)}/screenshots/${seg(commandId)}`, { lease, dataUrl }),
  uploadAutomationFailureScreenshot: async (runId: string, artifactId: string, lease: RunLease, dataUrl: string) =>
    send<ScreenshotUpload>(
      'POST',
      `${await run(runId)}/failure-screenshot`,
      { lease, artifactId, dataUrl },
      timeoutSignal(FAILURE_SCREENSHOT_UPLOAD_LIMIT_MS),
    ),
  listAutomationRecordings: (accountId?: string, offset = 0) =>
    get<ItemsPage<AutomationRecording>>(
      withQuery('/automation/recordings', [
        ['offset', offset],
        ['accountId', accountId],
      ]),
    ),
  saveAutomationRecording: (record: AutomationRecording) => send<AutomationRecording>('PUT', '/automation/recordings', record),
  deleteAutomationRecording: async (id: string) => send<void>('DELETE', `/automation/recordings/${seg(id)}`),
  scriptDisplayVersion,
};

export type AutomationApi = typeof automationApi;
