// The shell's named commands, declared once: each name with its argument
// object (keys exactly as the shell reads them) and its result. `invoke` in
// desktop.ts accepts only these names; commands.test.ts holds the list equal
// to the shell's command table.
import type {
  AutomationEvidence,
  BrowserExtensionPackage,
  ConnectionConfig,
  DesktopInfo,
  EphemeralSessionSnapshot,
  HealthResponse,
  Identity,
  LeaseBinding,
  McpClient,
  McpStatus,
  RuntimeSnapshot,
  StartAccountRequest,
  ToolRequest,
} from './shellRecords';

type NoArguments = Record<string, never>;

/** The service the shell calls on the front end's behalf, with its bearer token. */
interface ServiceAccess {
  apiBaseUrl: string;
  authToken: string;
}

/** What "mcp_connect" gives for each kind of agent client. */
export type McpConnection =
  | { connected: true }
  | { mcpServers: Record<string, { type: 'http'; url: string; headers: Record<string, string> }> }
  | { baseUrl: string; headers: Record<string, string> };

export interface ShellCommands {
  save_automation_screenshot: { args: { runId: string; commandId: string; dataUrl: string }; result: AutomationEvidence };
  wait_automation_session: { args: { sessionId: string }; result: null };
  execute_automation_node: {
    args: { sessionId: string; commandId: string; node: unknown; deadlineAt: string };
    result: unknown;
  };
  prepare_automation_session: { args: { sessionId: string }; result: string };
  commit_account_user_data: {
    args: ServiceAccess & {
      accountId: string;
      userDataPath: string;
      browserVersion: string;
      baseRevision: number;
      lease: LeaseBinding;
    };
    result: number;
  };
  restore_account_user_data: {
    args: ServiceAccess & { accountId: string; userDataPath: string; grantedRevision: number };
    result: null;
  };
  renew_account_lease: { args: { accountId: string; lease: LeaseBinding }; result: null };
  stop_account: { args: { accountId: string; lease?: LeaseBinding | null }; result: RuntimeSnapshot };
  clear_media_session: { args: { sessionId: string }; result: null };
  configure_media_session: { args: ServiceAccess & { sessionId: string }; result: null };
  test_local_proxy: { args: { connection: ConnectionConfig }; result: null };
  lookup_proxy_exit: { args: { connection: ConnectionConfig; provider: string }; result: unknown };
  prepare_browser_extensions: { args: { extensions: Partial<BrowserExtensionPackage>[] }; result: string[] };
  list_ephemeral_sessions: { args: NoArguments; result: EphemeralSessionSnapshot[] };
  stop_ephemeral_session: { args: { sessionId: string }; result: null };
  start_ephemeral_session: {
    args: { request: StartAccountRequest; idleTimeoutSecs?: number | null };
    result: EphemeralSessionSnapshot;
  };
  start_account: { args: { request: StartAccountRequest }; result: RuntimeSnapshot };
  get_local_runtime_state: { args: NoArguments; result: RuntimeSnapshot[] };
  open_external_url: { args: { url: string }; result: null };
  open_platform_authorization: { args: { url: string }; result: null };
  health: { args: NoArguments; result: HealthResponse };
  list_local_automation_recordings: {
    args: { organizationId: string; userId: string; accountId: string };
    result: unknown[];
  };
  delete_local_automation_recording: {
    args: { organizationId: string; userId: string; recordingId: string };
    result: null;
  };
  arm_automation_recording: {
    args: { accountId: string; sessionId: string; organizationId: string; userId: string; name: string; platform: string };
    result: string;
  };
  /** The saved file's name, or null when the user cancelled. */
  mcp_download_http_api_doc: { args: NoArguments; result: string | null };
  mcp_upload_media: {
    args: { requestId: string; filePath: string; apiBaseUrl: string; token: string };
    result: { id: string } & Record<string, unknown>;
  };
  mcp_complete: { args: { requestId: string; result: unknown }; result: null };
  mcp_request_active: { args: { requestId: string }; result: boolean };
  mcp_next_request: { args: NoArguments; result: ToolRequest | null };
  mcp_revoke: { args: { client: McpClient }; result: null };
  mcp_connect: { args: { client: McpClient }; result: McpConnection };
  mcp_status: { args: NoArguments; result: McpStatus };
  mcp_heartbeat: { args: { identity?: Identity | null }; result: null };
  open_desktop_installer: { args: NoArguments; result: null };
  /** Never answers on success: the program restarts. */
  install_desktop_update: { args: { releaseId: string }; result: never };
  download_desktop_update: { args: { releaseId: string }; result: null };
  account_has_pending_user_data: { args: { accountId: string }; result: boolean };
  desktop_update_info: { args: NoArguments; result: DesktopInfo };
  release_download_destination: { args: { token: string }; result: null };
  register_download_destination: { args: { token: string; blobUrl: string }; result: null };
  /** The destination's token, or null when the user cancelled. */
  choose_download_destination: { args: { name: string }; result: string | null };
  finish_desktop_exit: { args: NoArguments; result: null };
  check_desktop_can_leave: { args: NoArguments; result: null };
}

export type CommandName = keyof ShellCommands;
export type CommandArgs<K extends CommandName> = ShellCommands[K]['args'];
export type CommandResult<K extends CommandName> = ShellCommands[K]['result'];
