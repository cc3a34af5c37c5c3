// Which automation node a browser tool sends, with which configuration.
import type { ToolArguments } from './toolContext';

const TOOL_NODES: Readonly<Record<string, string>> = {
  browser_snapshot: 'browser.snapshot',
  browser_screenshot: 'browser.screenshot',
  get_element_locator: 'browser.getLocator',
  browser_tabs: 'browser.tabs',
  browser_dialog: 'browser.dialog',
  browser_downloads: 'browser.downloads',
};

const ACTION_NODES: Readonly<Record<string, string>> = {
  click: 'browser.clickRef',
  fill: 'browser.fillRef',
  scroll: 'browser.scrollRef',
  upload: 'browser.uploadRef',
  navigate: 'browser.navigate',
  open_new_tab: 'browser.openTab',
  press_key: 'browser.keyRef',
  select_option: 'browser.selectRef',
  wait_for: 'browser.waitFor',
  type_text: 'browser.typeRef',
  focus: 'browser.focusRef',
  set_checked: 'browser.checkRef',
  hover: 'browser.hoverRef',
  double_click: 'browser.doubleClickRef',
  right_click: 'browser.rightClickRef',
  drag: 'browser.dragRef',
  click_at: 'browser.clickAt',
  wheel: 'browser.wheel',
};

/** Tools whose "action" argument is the operation itself, kept in the node's config. */
const ACTION_IN_CONFIG = new Set(['browser_tabs', 'browser_dialog', 'browser_downloads']);

export const UPLOAD_NODE = 'browser.uploadRef';

/** The node type of a browser tool, or null for any other tool or an unknown action. */
export function browserNodeType(tool: string, args: ToolArguments): string | null {
  if (Object.hasOwn(TOOL_NODES, tool)) return TOOL_NODES[tool];
  if (tool !== 'browser_action' || typeof args.action !== 'string') return null;
  if (args.action === 'scroll' && args.direction !== undefined && args.ref === undefined) return 'browser.scrollPage';
  return Object.hasOwn(ACTION_NODES, args.action) ? ACTION_NODES[args.action] : null;
}

/** The arguments without the target and the action, marked as an agent's command. */
export function browserNodeConfig(tool: string, args: ToolArguments): Record<string, unknown> {
  const { accountId: _account, sessionId: _session, action, ...rest } = args;
  const config: Record<string, unknown> = { ...rest, mcp: true };
  if (ACTION_IN_CONFIG.has(tool) && action !== undefined) config.action = action;
  return config;
}

/** The node's deadline: the request's own, but never more than 30 s ahead. */
export function nodeDeadline(requestDeadline: number, now: number): string {
  return new Date(Math.min(requestDeadline, now + 30_000)).toISOString();
}
