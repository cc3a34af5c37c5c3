// Every call of the automation area to the organisation's service. The module
// keeps no state; the agent tool executor receives the whole object.
import { jsonBody, request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import { withId } from '../../api/read';
import { writeRequest } from '../../api/unknownOutcome';
import { readNodeTypes, readReferences, readValidation, readVersions } from './catalogRecord';
import { readNodeRun, readNodeRunPage } from './nodeRunRecord';
import { readRecording, readRecordingPage } from './recordingRecord';
import { readRun, readRunPage } from './runRecord';
import { readScreenshotAccess, readScreenshotUpload } from './screenshotRecord';
import { readSubmission, readSubmissionPage } from './submissionRecord';
import { readTask, readTaskPage } from './taskRecord';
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

const get = (path: string): Promise<unknown> => request(path);
const send = (method: string, path: string, body?: object, signal?: AbortSignal): Promise<unknown> =>
  request(path, { method, ...(body === undefined ? {} : { body: jsonBody(body) }), ...(signal ? { signal } : {}) });
/** `send` for a person's change to the organisation's data: an answer that never came is an unknown outcome. */
const sendOnce = (method: string, path: string, body?: object): Promise<unknown> =>
  writeRequest(path, body === undefined ? { method } : { method, body: jsonBody(body) });
/** An answer no caller reads. */
const ignored = async (answer: Promise<unknown>): Promise<void> => void (await answer);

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
  listAutomationScripts: async (): Promise<ItemsPage<AutomationScript>> => readScriptList(await get('/automation/scripts')),
  getAutomationScript: async (id: string, version?: number) =>
    readScript(withId(id, await get(withQuery(await script(id), [['version', version || undefined]])))),
  createAutomationScript: async (body: ScriptBody) => readScript(await sendOnce('POST', '/automation/scripts', body)),
  createAutomationScriptIdempotent: async (body: ScriptBody & { requestId: string }) =>
    readScript(await sendOnce('POST', '/automation/scripts', body)),
  publishAutomationScript: async (id: string, graph: AutomationGraph, name: string) =>
    readScript(await sendOnce('PUT', await script(id), { graph, name })),
  deleteAutomationScript: async (id: string) => ignored(sendOnce('DELETE', await script(id))),
  listAutomationScriptReferences: async (id: string): Promise<ItemsPage<AutomationScriptReference>> =>
    readReferences(await get(`${await script(id)}/references`)),
  listAutomationVersions: async (id: string): Promise<ItemsPage<AutomationScriptVersion>> =>
    readVersions(await get(`${await script(id)}/versions`)),
  copyAutomationScript: async (id: string, body: ScriptBody & { version: number }) =>
    readScript(await sendOnce('POST', `${await script(id)}/copy`, body)),
  submitPublicScript: async (id: string, description: string): Promise<PublicSubmission> =>
    readSubmission(await sendOnce('POST', `${await script(id)}/public`, { description, acknowledged: true })),
  listPublicSubmissions: async (offset = 0, filters: PublicSubmissionFilters = {}): Promise<ItemsPage<PublicSubmission>> =>
    readSubmissionPage(
      await get(
        withQuery('/automation/public-submissions', [
          ['offset', offset],
          ['sourceScriptId', filters.sourceScriptId],
          ['search', filters.search],
          ['state', filters.state],
        ]),
      ),
    ),
  withdrawPublicSubmission: async (scriptId: string, version: number) =>
    ignored(sendOnce('POST', `/automation/public-submissions/${seg(scriptId)}/${seg(String(version))}/withdraw`)),
  listAutomationNodeTypes: async (): Promise<ItemsPage<NodeTypeDefinition>> => readNodeTypes(await get('/automation/node-types')),
  /** Handed to the agent as it is; no page reads it. */
  getAutomationSchema: (): Promise<unknown> => get('/automation/schema'),
  validateAutomationScript: async (body: ScriptBody) => readValidation(await send('POST', '/automation/scripts/validate', body)),
  runAutomationScript: async (id: string, body: { accountId: string; scriptVersion: number; inputs: RunInputs; requestId: string }) =>
    readRun(await sendOnce('POST', `${await script(id)}/runs`, body)),
  listAutomationRunsForScript: async (id: string, cursor = '', limit = 20) =>
    readRunPage(
      await get(
        withQuery(`${await script(id)}/runs`, [
          ['limit', limit],
          ['cursor', cursor],
        ]),
      ),
    ),
  createAutomationTask: async (body: TaskBody): Promise<AutomationTask> => {
    const { scheduledAt, ...rest } = body;
    return readTask(await sendOnce('POST', '/automation/tasks', scheduledAt ? { ...rest, scheduledAt } : rest));
  },
  listAccountAutomationTasks: async (accountId: string): Promise<ItemsPage<AutomationTask>> =>
    readTaskPage(await get(withQuery('/automation/tasks', [['accountId', accountId]]))),
  getAutomationTask: async (id: string): Promise<AutomationTask> => readTask(withId(id, await get(await task(id)))),
  updateAutomationTask: async (
    id: string,
    body: Pick<TaskBody, 'versionPolicy' | 'scriptVersion' | 'inputs' | 'scheduledAt' | 'executionTarget'> & {
      state: string;
    },
  ): Promise<AutomationTask> => readTask(withId(id, await sendOnce('PATCH', await task(id), body))),
  setAutomationTaskState: async (id: string, state: AutomationTask['state']): Promise<AutomationTask> =>
    readTask(withId(id, await sendOnce('PATCH', await task(id), { state }))),
  listDueAutomationTasks: async (): Promise<ItemsPage<AutomationTask>> => readTaskPage(await get('/automation/tasks/due')),
  listAutomationRunsForTask: async (id: string) => readRunPage(await get(`${await task(id)}/runs`)),
  createAutomationRun: async (taskId: string, requestId: string) =>
    readRun(await sendOnce('POST', `${await task(taskId)}/runs`, { requestId })),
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
  deleteAutomationRun: async (id: string) => ignored(sendOnce('DELETE', await run(id))),
  listAutomationNodeRuns: async (runId: string): Promise<ItemsPage<NodeRunRecord>> =>
    readNodeRunPage(await get(`${await run(runId)}/nodes`)),
  recordAutomationNode: async (runId: string, body: NodeRecordBody): Promise<NodeRunRecord> =>
    readNodeRun(await send('POST', `${await run(runId)}/nodes`, body)),
  getAutomationScreenshot: async (runId: string, commandId: string): Promise<ScreenshotAccess> =>
    readScreenshotAccess(await get(`${await run(runId)}/screenshots/${seg(commandId)}`)),
  uploadAutomationScreenshot: async (runId: string, commandId: string, lease: RunLease, dataUrl: string): Promise<ScreenshotUpload> =>
    readScreenshotUpload(await send('POST', `${await run(runId)}/screenshots/${seg(commandId)}`, { lease, dataUrl })),
  uploadAutomationFailureScreenshot: async (runId: string, artifactId: string, lease: RunLease, dataUrl: string) =>
    ignored(
      send(
        'POST',
        `${await run(runId)}/failure-screenshot`,
        { lease, artifactId, dataUrl },
        timeoutSignal(FAILURE_SCREENSHOT_UPLOAD_LIMIT_MS),
      ),
    ),
  listAutomationRecordings: async (accountId?: string, offset = 0): Promise<ItemsPage<AutomationRecording>> =>
    readRecordingPage(
      await get(
        withQuery('/automation/recordings', [
          ['offset', offset],
          ['accountId', accountId],
        ]),
      ),
    ),
  saveAutomationRecording: async (record: AutomationRecording): Promise<AutomationRecording> =>
    readRecording(await send('PUT', '/automation/recordings', record)),
  deleteAutomationRecording: async (id: string) => ignored(sendOnce('DELETE', `/automation/recordings/${seg(id)}`)),
  scriptDisplayVersion,
};

export type AutomationApi = typeof automationApi;
