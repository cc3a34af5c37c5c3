// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import type { CommandArgs, CommandName } from './commands';
import { invoke } from './desktop';

type OptionalKeys<T> = { [P in keyof T]-?: object extends Pick<T, P> ? P : never }[keyof T];

// Every command with each argument key and whether the key may be left out.
// The type makes the compiler hold this table equal to the declarations in
// commands.ts; the test below holds it equal to what the shell reads.
type ArgumentKeys = {
  [K in CommandName]: {
    [P in keyof CommandArgs<K>]-?: P extends OptionalKeys<CommandArgs<K>> ? 'optional' : 'required';
  };
};

const ARGUMENT_KEYS: ArgumentKeys = {
  save_automation_screenshot: { runId: 'required', commandId: 'required', dataUrl: 'required' },
  wait_automation_session: { sessionId: 'required' },
  execute_automation_node: { sessionId: 'required', commandId: 'required', node: 'required', deadlineAt: 'required' },
  prepare_automation_session: { sessionId: 'required' },
  commit_account_user_data: {
    accountId: 'required',
    userDataPath: 'required',
    browserVersion: 'required',
    baseRevision: 'required',
    lease: 'required',
    apiBaseUrl: 'required',
    authToken: 'required',
  },
  restore_account_user_data: {
    accountId: 'required',
    userDataPath: 'required',
    grantedRevision: 'required',
    apiBaseUrl: 'required',
    authToken: 'required',
  },
  renew_account_lease: { accountId: 'required', lease: 'required' },
  stop_account: { accountId: 'required', lease: 'optional' },
  clear_media_session: { sessionId: 'required' },
  configure_media_session: { sessionId: 'required', apiBaseUrl: 'required', authToken: 'required' },
  test_local_proxy: { connection: 'required' },
  lookup_proxy_exit: { connection: 'required', provider: 'required' },
  prepare_browser_extensions: { extensions: 'required' },
  list_ephemeral_sessions: {},
  stop_ephemeral_session: { sessionId: 'required' },
  start_ephemeral_session: { request: 'required', idleTimeoutSecs: 'optional' },
  start_account: { request: 'required' },
  get_local_runtime_state: {},
  open_external_url: { url: 'required' },
  open_platform_authorization: { url: 'required' },
  health: {},
  list_local_automation_recordings: { organizationId: 'required', userId: 'required', accountId: 'required' },
  delete_local_automation_recording: { organizationId: 'required', userId: 'required', recordingId: 'required' },
  arm_automation_recording: {
    accountId: 'required',
    sessionId: 'required',
    organizationId: 'required',
    userId: 'required',
    name: 'required',
    platform: 'required',
  },
  mcp_download_http_api_doc: {},
  mcp_upload_media: { requestId: 'required', filePath: 'required', apiBaseUrl: 'required', token: 'required' },
  mcp_complete: { requestId: 'required', result: 'required' },
  mcp_request_active: { requestId: 'required' },
  mcp_next_request: {},
  mcp_revoke: { client: 'required' },
  mcp_connect: { client: 'required' },
  mcp_status: {},
  mcp_heartbeat: { identity: 'optional' },
  open_desktop_installer: {},
  install_desktop_update: { releaseId: 'required' },
  download_desktop_update: { releaseId: 'required' },
  account_has_pending_user_data: { accountId: 'required' },
  desktop_update_info: {},
  release_download_destination: { token: 'required' },
  register_download_destination: { token: 'required', blobUrl: 'required' },
  choose_download_destination: { name: 'required' },
  finish_desktop_exit: {},
  check_desktop_can_leave: {},
};

type Shape = Record<string, Record<string, 'required' | 'optional'>>;

const SHELL = join(import.meta.dirname, '../../shell');

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'tests' ? [] : sources(path);
    return entry.name.endsWith('.cpp') ? [path] : [];
  });
}

// The shell's commands as its sources define them: each
// immediate_command("name", …) or task_command("name", …) with the argument
// keys its body reads, until the next definition.
function shellCommands(): { names: string[]; shape: Shape } {
  const names: string[] = [];
  const shape: Shape = {};
  const token = /\b(?:immediate|task)_command\(\s*"([^"]+)"|\bread_(optional_)?argument\(\s*\w+\s*,\s*"([^"]+)"/g;
  for (const file of sources(SHELL)) {
    let current: string | undefined;
    for (const match of readFileSync(file, 'utf8').matchAll(token)) {
      if (match[1] !== undefined) {
        current = match[1];
        names.push(current);
        shape[current] = {};
      } else if (current !== undefined) {
        shape[current][match[3]] = match[2] ? 'optional' : 'required';
      }
    }
  }
  return { names, shape };
}

describe('shell commands', () => {
  it('are the 43 the shell defines, with the keys it reads', () => {
    const { names, shape } = shellCommands();
    expect(names.length).toBe(new Set(names).size);
    expect(names.length).toBe(43);
    expect(Object.keys(ARGUMENT_KEYS).sort()).toEqual([...names].sort());
    expect(ARGUMENT_KEYS as Shape).toEqual(shape);
  });
});

// Checked by the compiler, never run: invoke takes only the declared names,
// each with its own arguments.
export function invokeTypeChecks(): void {
  // @ts-expect-error an unknown command
  void invoke('open_url');
  // @ts-expect-error a required key left out
  void invoke('open_external_url', {});
  // @ts-expect-error a key of another command
  void invoke('stop_account', { sessionId: 's' });
  void invoke('mcp_heartbeat', { identity: null });
  void invoke('check_desktop_can_leave');
}
