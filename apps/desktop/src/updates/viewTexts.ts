// The texts of the about view that follow from the controller's state.
import type { CheckResult, Phase } from './updateRecords';

const STATUS_TEXTS: Partial<Record<string, string>> = {
  up_to_date: '已是最新版本',
  no_release: '暂无可用更新',
  incompatible: '新版本需要更高的系统版本',
  available: '有新版本可用',
  manual_update: '有新版本可用',
};

/** The phase text: the phase's own, none while checking or showing an error, else the status's. */
export function phaseText(phase: Phase, error: string | null, result: CheckResult | null): string | null {
  if (phase === 'downloading') return '正在下载更新…';
  if (phase === 'installing') return '正在安装更新…';
  if (phase === 'ready') return '更新已就绪';
  if (phase === 'checking' || error) return null;
  return (result && STATUS_TEXTS[result.status]) ?? null;
}

const IMPORTED_NOTES = '此版本由原有下载入口导入。';

/** Notes as shown: the first release imported from the old downloads reads as the first release. */
export function notesText(notes: string): string {
  return notes === IMPORTED_NOTES ? 'Ostrelin 首次发布。' : notes;
}

/** "需要 macOS 14.0 或更高版本", or "系统版本" for a platform that is not a Mac one. */
export function minimumSystemText(platform: string, version: string): string {
  return `需要 ${platform.startsWith('mac-') ? 'macOS ' : '系统版本 '}${version} 或更高版本`;
}
