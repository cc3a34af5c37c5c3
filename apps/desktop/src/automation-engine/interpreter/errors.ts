// The ways a run stops early, as the interpreter's callers tell them apart.
import type { SessionLease } from './environment';

/** The extension reported the node "failed". */
export class NodeExecutionFailed extends Error {
  readonly errorCode: string;
  readonly output: Record<string, unknown>;

  constructor(errorCode: string, output: Record<string, unknown> = {}) {
    super(errorCode);
    this.name = 'NodeExecutionFailed';
    this.errorCode = errorCode;
    this.output = output;
  }
}

/** Setting up the browser session failed after the lease was taken. */
export class SessionStartFailed extends Error {
  readonly lease: SessionLease;

  constructor(message: string, lease: SessionLease) {
    super(message);
    this.name = 'SessionStartFailed';
    this.lease = lease;
  }
}

/** A human.takeover node paused the run; the browser stays open. */
export class HumanTakeoverPause extends Error {
  readonly runId: string;

  constructor(runId: string, message: string) {
    super(message);
    this.name = 'HumanTakeoverPause';
    this.runId = runId;
  }
}

export const MESSAGES = {
  maxSteps: '脚本超过最大执行步数',
  missingSnapshot: '执行实例缺少脚本快照',
  uncertainResult: '节点执行结果不确定',
  noScreenshotData: '插件没有返回截图数据',
  screenshotUnavailable: '截图不可用',
  uploadMissingAsset: '上传节点缺少素材 ID',
  uploadTooLarge: '上传素材总量超过限制',
  takeover: '任务需要人工接管当前账号浏览器',
  pausedElsewhere: '暂停的任务不在当前桌面会话中，请检查账号浏览器并在账号列表停止会话',
  proxyMissing: '账号绑定的代理不存在',
  runDesktopOnly: '本地自动化仅支持在 Ostrelin 桌面客户端运行，请使用云端执行',
  resumeDesktopOnly: '请在 Ostrelin 桌面客户端中恢复本地自动化',
  scriptDesktopOnly: '请在 Ostrelin 桌面客户端中运行脚本',
} as const;

export const missingNodeMessage = (id: string) => `节点 ${id} 不存在`;
export const missingExitMessage = (id: string, exit: string) => `节点 ${id} 没有 ${exit} 出口`;

/** The message of any failure value. */
export { errorMessage as messageOf } from '../../foundation/errorMessage';
