// The status label and tone of a workbench entry.
import { isWaiting, type RemoteEntry } from './remoteRecords';

export const PHASE_LABELS: Readonly<Record<string, string>> = {
  accepted: '等待节点',
  provisioning: '启动中',
  running: '运行中',
  stopping: '停止中',
  committing: '保存中',
  released: '已保存',
  failed: '启动失败',
  recovering: '待恢复',
};

export type RemoteTone = 'error' | 'running' | 'pending' | 'idle';

type LabelledEntry = Pick<RemoteEntry, 'account' | 'session' | 'startRequest' | 'busy'>;

/** The first match: phase, waiting request, busy, the account's own state. */
export function statusLabel(entry: LabelledEntry): string {
  const phase = entry.session ? PHASE_LABELS[entry.session.phase] : undefined;
  if (phase) return phase;
  if (entry.startRequest && isWaiting(entry.startRequest)) {
    return entry.startRequest.reason === 'account_busy' ? '等待账号空闲' : '等待云端资源';
  }
  if (entry.busy) return '正在启动';
  const { state, occupiedBy } = entry.account;
  if (state === 'in_use') return occupiedBy?.type === 'remote_agent' ? '云端运行中' : '其他任务占用';
  if (state === 'recovering') return '待恢复';
  if (state === 'proxy_error') return '代理异常';
  return '未启动';
}

const PENDING_PHASES: ReadonlySet<string> = new Set(['accepted', 'provisioning', 'stopping', 'committing']);

export function tone(entry: LabelledEntry & Pick<RemoteEntry, 'error'>): RemoteTone {
  const phase = entry.session?.phase;
  if (entry.error || phase === 'failed' || phase === 'recovering') return 'error';
  if (phase === 'running') return 'running';
  if (entry.busy || entry.startRequest || (phase !== undefined && PENDING_PHASES.has(phase))) return 'pending';
  return 'idle';
}
