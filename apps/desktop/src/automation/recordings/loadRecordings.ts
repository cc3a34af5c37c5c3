// Loading the recordings page: the service's records, then (in the desktop)
// the finished recordings of this machine that the service does not have
// yet, each uploaded with its generated graph. A recording whose upload
// fails stays on the page as local-only.
import type { AutomationApi, AutomationRecording } from '../../automation-engine';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { generateRecordingGraph } from './generateGraph';
import type { RecordingOwner } from './localRecordings';
import { COMPLETED, INTERRUPTED, type LocalRecording, type RecordingRow } from './recordingRecords';
import { failureMessage } from '../../foundation/failureText';

export const INVALID_PAGING = '录制记录分页响应无效，请重试';
/** The shell's refusal of an identifier for its length (an older shell refuses the empty account id). */
const INVALID_LENGTH = 'invalid length';

export interface RecordingSources {
  api: Pick<AutomationApi, 'listAutomationRecordings' | 'saveAutomationRecording'>;
  /** Null outside the desktop: the service's records only. */
  local: {
    owner: RecordingOwner;
    list(owner: RecordingOwner, accountId: string): Promise<LocalRecording[]>;
    runtimes(): Promise<RuntimeSnapshot[]>;
    operableAccountIds(): Promise<string[]>;
  } | null;
}

const withoutEvents = (record: { state: string; events?: unknown[] }) =>
  record.state === INTERRUPTED && (!Array.isArray(record.events) || record.events.length === 0);

/** Every service record from offset 0, following "nextOffset" while "hasMore". */
export async function listServiceRecordings(api: RecordingSources['api']): Promise<AutomationRecording[]> {
  const records: AutomationRecording[] = [];
  let offset = 0;
  for (;;) {
    const page = await api.listAutomationRecordings(undefined, offset);
    records.push(...(page.items ?? []));
    if (!page.hasMore) break;
    const next = page.nextOffset;
    if (typeof next !== 'number' || !Number.isFinite(next) || next <= offset) throw new Error(INVALID_PAGING);
    offset = next;
  }
  return records.filter((record) => !withoutEvents(record));
}

/** The local documents of all accounts; one listing per account when the shell refuses the empty id. */
async function listAllLocal(local: NonNullable<RecordingSources['local']>): Promise<LocalRecording[]> {
  try {
    return await local.list(local.owner, '');
  } catch (error) {
    if (!failureMessage(error).includes(INVALID_LENGTH)) throw error;
  }
  const answers = [];
  for (const accountId of await local.operableAccountIds()) answers.push(await local.list(local.owner, accountId));
  return answers.flat();
}

/** Whether a local recording is left out: empty and interrupted, already uploaded, or still being recorded. */
function skipped(recording: LocalRecording, uploaded: ReadonlySet<string>, recordingSessions: ReadonlySet<string>): boolean {
  if (withoutEvents(recording)) return true;
  if (uploaded.has(recording.id)) return true;
  return recording.state !== COMPLETED && recordingSessions.has(recording.sessionId);
}

async function upload(api: RecordingSources['api'], recording: LocalRecording): Promise<RecordingRow> {
  const record: AutomationRecording = {
    id: recording.id,
    accountId: recording.accountId,
    name: recording.name,
    platform: recording.platform,
    state: recording.state,
    events: recording.events,
    graph: generateRecordingGraph(recording.events),
  };
  try {
    return await api.saveAutomationRecording(record);
  } catch {
    return { ...record, localOnly: true };
  }
}

export async function loadRecordings({ api, local }: RecordingSources): Promise<RecordingRow[]> {
  const service = await listServiceRecordings(api);
  if (!local) return service;
  const [documents, runtimes] = await Promise.all([listAllLocal(local), local.runtimes()]);
  const uploaded = new Set(service.map((record) => record.id));
  const recordingSessions = new Set(
    runtimes.filter((runtime) => runtime.status === 'starting' || runtime.status === 'running').map((runtime) => runtime.sessionId),
  );
  const added: RecordingRow[] = [];
  for (const recording of documents) {
    if (skipped(recording, uploaded, recordingSessions)) continue;
    uploaded.add(recording.id);
    added.push(await upload(api, recording));
  }
  return [...added, ...service];
}
