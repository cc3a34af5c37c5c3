// The agent tools the gateway lists, each with the part of the executor that
// carries it out. The gateway's catalogue (desktop-mcp) names the same tools:
// its tests hold the two lists equal, and this area's tests hold every tool
// to the handler named here.
export type ToolHandler = 'accounts' | 'browser' | 'sessions' | 'content' | 'automation';

export const AGENT_TOOLS = {
  list_accounts: 'accounts',
  start_account: 'browser',
  stop_account: 'browser',
  browser_snapshot: 'browser',
  browser_screenshot: 'browser',
  browser_action: 'browser',
  get_element_locator: 'browser',
  browser_tabs: 'browser',
  browser_dialog: 'browser',
  browser_downloads: 'browser',
  start_browser_session: 'sessions',
  list_browser_sessions: 'sessions',
  stop_browser_session: 'sessions',
  upload_media: 'content',
  search_contents: 'content',
  get_content: 'content',
  create_content: 'content',
  update_content: 'content',
  copy_content: 'content',
  archive_content: 'content',
  restore_content: 'content',
  get_automation_schema: 'automation',
  validate_automation_script: 'automation',
  create_automation_script: 'automation',
  update_automation_script: 'automation',
  get_automation_script: 'automation',
  run_automation_script: 'automation',
  get_automation_run: 'automation',
  list_automation_runs: 'automation',
} as const satisfies Record<string, ToolHandler>;

export type AgentToolName = keyof typeof AGENT_TOOLS;

/** The handler of `tool`, or null for a name that is no agent tool. */
export function toolHandler(tool: string): ToolHandler | null {
  return Object.hasOwn(AGENT_TOOLS, tool) ? AGENT_TOOLS[tool as AgentToolName] : null;
}

/** The tools one handler carries out. */
export function toolsOf(handler: ToolHandler): AgentToolName[] {
  return (Object.keys(AGENT_TOOLS) as AgentToolName[]).filter((tool) => AGENT_TOOLS[tool] === handler);
}
