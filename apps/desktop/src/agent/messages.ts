// The texts the agent executor raises; the gateway hands them to the agent.
export const AGENT_MESSAGES = {
  noIdentity: '当前用户或团队无操作权限',
  inactive: '连接或登录状态已变化，请重新发起操作',
  noAccountPermission: '没有此账号的操作权限',
  browserNotStarted: '账号浏览器未能启动',
  permissionChanged: '账号权限已变化',
  unsupported: '不支持的工具或浏览器动作',
  uploadTooLarge: '上传素材总大小超过 100 MiB',
  mediaIdInvalid: '素材 ID 无效',
  mediaDownloadFailed: '素材下载失败，请重试',
  mediaTypeUnsupported: '素材类型不支持',
  mediaTooLarge: '素材大小超限',
  mediaEmptyOrTooLarge: '素材为空或大小超限',
  mediaReadFailed: '素材读取失败',
  mediaReadCancelled: '素材读取已取消',
  contentConflict: '内容版本冲突，请重新读取内容并确认修改，不要自动重试',
  unknownResult: '操作结果未知，请检查账号状态；不要自动重复点击或提交',
} as const;

export function mediaAccessRefused(status: number): string {
  return `无法读取素材（${status}），请确认当前团队有权访问`;
}

export function contentRevisionMismatch(revision: unknown): string {
  return `内容版本冲突，当前版本为 ${String(revision)}；请重新读取并确认修改，不要自动重试`;
}
