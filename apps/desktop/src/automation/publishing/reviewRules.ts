// What the publication control shows for a saved organisation script and
// whether it may be submitted for public review.
import type { PublicSubmission } from '../../automation-engine';

/** The review label of a submission. */
export function reviewLabel(submission: Pick<PublicSubmission, 'reviewState' | 'listed'>): string {
  switch (submission.reviewState) {
    case 'pending':
      return '待审核';
    case 'approved':
      return submission.listed === false ? '已下架' : '已公开';
    case 'rejected':
      return '已驳回';
    case 'withdrawn':
      return '已撤回';
    case 'disabled':
      return '已禁用';
    default:
      return String(submission.reviewState);
  }
}

export interface PublicationInput {
  /** The saved script's version; null before the script is saved. */
  version: number | null;
  loading: boolean;
  failed: boolean;
  /** The newest submission of the script, if any. */
  latest: PublicSubmission | null;
  dirty: boolean;
}

export interface PublicationState {
  status: string;
  canSubmit: boolean;
  hint: string;
  /** The latest submission when it is for the script's version. */
  current: PublicSubmission | null;
}

export function publicationState({ version, loading, failed, latest, dirty }: PublicationInput): PublicationState {
  const current = latest && version !== null && latest.sourceVersion === version ? latest : null;
  const status = version === null ? '未保存' : loading ? '加载中…' : failed ? '加载失败' : current ? reviewLabel(current) : '未发布';
  const canSubmit =
    version !== null &&
    !loading &&
    !failed &&
    latest?.reviewState !== 'pending' &&
    current?.reviewState !== 'approved' &&
    current?.reviewState !== 'disabled';
  return { status, canSubmit, hint: publicationHint(version, failed, dirty, latest, current), current };
}

function publicationHint(
  version: number | null,
  failed: boolean,
  dirty: boolean,
  latest: PublicSubmission | null,
  current: PublicSubmission | null,
): string {
  if (version === null) return '保存脚本后可提交公开审核';
  if (failed) return '暂时无法获取发布状态';
  if (dirty) return '有未保存的修改，请先保存再提交审核';
  if (latest && !current) return `上次提交：v${latest.sourceVersion ?? latest.version} · ${reviewLabel(latest)}`;
  if (current?.reviewNote) return `审核意见：${current.reviewNote}`;
  switch (current?.reviewState) {
    case 'pending':
      return '申请审核中，请等待审核结果';
    case 'approved':
      return current.listed === false ? '此公开版本已下架' : '此版本已审核通过，客户不可撤回';
    case 'disabled':
      return '此公开版本已被禁用，修改并保存新版本后可重新提交';
    case 'rejected':
      return '申请未通过审核，可调整说明后重新提交';
    case 'withdrawn':
      return '申请已撤回，可重新提交审核';
    default:
      return '点击按钮填写发布说明并提交审核';
  }
}
