// The catalogue's tool names in the order agents see them.
export const TOOL_NAMES = [
  'list_accounts', 'start_browser_session', 'list_browser_sessions', 'stop_browser_session', 'start_account',
  'stop_account', 'browser_snapshot', 'browser_screenshot', 'browser_action', 'get_element_locator', 'browser_tabs',
  'browser_dialog', 'browser_downloads', 'get_automation_schema', 'validate_automation_script',
  'create_automation_script', 'update_automation_script', 'get_automation_script', 'run_automation_script',
  'get_automation_run', 'list_automation_runs', 'search_contents', 'get_content', 'create_content', 'update_content',
  'copy_content', 'archive_content', 'restore_content', 'upload_media',
];
