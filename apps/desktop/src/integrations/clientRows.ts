// The agent clients the page offers, in their order, and the texts of a row.
import type { McpClient, McpStatus } from '../foundation/shellRecords';

export interface ClientRow {
  client: McpClient;
  name: string;
  /** The line under the name while the client is not configured. */
  hint: string;
}

export const CLIENT_ROWS: readonly ClientRow[] = [
  { client: 'claude', name: 'Claude Code', hint: '自动配置已安装的 Claude Code' },
  { client: 'codex', name: 'Codex', hint: '自动配置本机 Codex，无需安装命令行工具' },
  { client: 'other', name: '其他 MCP 客户端', hint: '支持 Streamable HTTP 的工具可复制连接配置' },
  { client: 'api', name: 'HTTP API', hint: '通过 HTTP JSON 直接操作账号、浏览器、脚本和内容库' },
];

/** Clients whose connection data is shown on the page instead of being installed. */
export const SHOWN_CLIENTS: ReadonlySet<McpClient> = new Set(['other', 'api']);

export type Configuration = 'none' | 'active' | 'mismatch';

export function configurationOf(status: McpStatus | null, client: McpClient): Configuration {
  const entry = status?.clients.find((each) => each.name === client);
  if (!entry) return 'none';
  return entry.active ? 'active' : 'mismatch';
}

export function rowLine(row: ClientRow, configuration: Configuration): string {
  if (configuration === 'active') return '已配置 · 可重复连接';
  if (configuration === 'mismatch') return '已配置 · 当前登录身份不匹配';
  return row.hint;
}

export function connectLabel(row: ClientRow, configuration: Configuration, busyHere: boolean): string {
  if (busyHere) return '处理中…';
  if (SHOWN_CLIENTS.has(row.client)) return '查看连接配置';
  return configuration === 'none' ? `连接 ${row.name}` : '更新连接';
}

export function connectedNotice(row: ClientRow): string {
  return `已配置 ${row.name}。请在目标客户端重新加载 MCP 连接或重新打开会话。`;
}

export function revokedNotice(client: McpClient): string {
  if (client === 'api') return 'API 连接已撤销，旧凭据已失效。';
  if (client === 'other') return '连接已撤销，请在对应客户端手动删除 Ostrelin 配置。';
  return '连接已撤销。请重新加载客户端或重启应用以更新列表。';
}

export const SHOWN_TEXTS: Record<'other' | 'api', { before: string; after: string }> = {
  api: {
    before: '使用 baseUrl 和 Authorization 请求头调用 API。GET /accounts 查询账号；POST /accounts/{id}/start 启动账号。',
    after:
      '浏览器操作示例：POST /accounts/{id}/browser/click，提交快照 ID 和元素引用。成功返回 data，失败返回 error。完整接口说明可点击上方“下载 API 文档”，或请求 GET /docs 获取。仅支持本机调用，使用时保持桌面端运行并登录。',
  },
  other: {
    before: '将配置合并到客户端的 MCP 设置中。不同客户端字段格式可能不同，请使用其中的服务地址和 Authorization 请求头。',
    after: '连接后可说：“列出我的账号”，或“打开某个账号并查看页面”。',
  },
};
