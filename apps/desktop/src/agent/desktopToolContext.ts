// The executor's operations in the desktop window: the service client, the
// shell's commands, the account start and stop mutations, the interpreter.
import type { QueryClient } from '@tanstack/react-query';

import { leaseStore } from '../accounts';
import { runtimeContext, START_MUTATION_KEY, startAccount, STOP_MUTATION_KEY, stopAccount, type StartInput } from '../accounts';
import { accountsApi, authApi } from '../api/service';
import { automationApi, startAutomationScriptRun } from '../automation-engine';
import { contentQueryKeys } from '../contents';
import { API_BASE_URL } from '../foundation/config';
import { invoke } from '../foundation/desktop';
import type { ToolRequest } from '../foundation/shellRecords';
import { pageTimers } from '../foundation/timers';
import { PROXIES_QUERY_KEY } from '../proxies';
import { listDisposableSessions, startDisposableSession, stopDisposableSession, type SessionArguments } from '../sessions';
import { fetchMediaAsset } from './fetchMediaAsset';
import { runAutomationTool } from './runAutomationTool';
import { contentCalls, runContentTool } from './runContentTool';
import type { ToolContext } from './toolContext';
import { ACCOUNTS_KEY } from '../api/queryKeys';

const CONTENT_READS = new Set(['search_contents', 'get_content']);

/**
 * Runs `work` as a mutation of the cache, so that account views see it
 * pending; the lists reload after it, but the tool's answer does not wait for them.
 */
function asMutation<V, R>(queryClient: QueryClient, mutationKey: readonly string[], work: (variables: V) => Promise<R>, variables: V) {
  return queryClient
    .getMutationCache()
    .build<R, Error, V, unknown>(queryClient, {
      mutationKey,
      mutationFn: work,
      onSettled: () => {
        void queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY });
        void queryClient.invalidateQueries({ queryKey: PROXIES_QUERY_KEY });
      },
    })
    .execute(variables);
}

async function contentsChanged(queryClient: QueryClient): Promise<void> {
  await Promise.all(
    [contentQueryKeys.all, ['content'], contentQueryKeys.filters].map((queryKey) => queryClient.invalidateQueries({ queryKey })),
  );
}

export function desktopToolContext(
  request: ToolRequest,
  active: () => Promise<void>,
  token: string | null,
  queryClient: QueryClient,
): ToolContext {
  return {
    active,
    me: () => authApi.me(),
    account: (accountId) => accountsApi.get(accountId),
    accounts: (query) => accountsApi.list(query),
    lease: (accountId) => leaseStore.get(accountId),
    snapshots: () => invoke('get_local_runtime_state'),
    start: (account, options) =>
      asMutation(queryClient, START_MUTATION_KEY, (input: StartInput) => startAccount(input, runtimeContext(queryClient)), {
        account,
        options,
      }),
    stop: (accountId) => asMutation(queryClient, STOP_MUTATION_KEY, stopAccount, accountId),
    startSession: (args, sessionActive) => startDisposableSession(args as SessionArguments, sessionActive),
    listSessions: listDisposableSessions,
    stopSession: stopDisposableSession,
    paired: (sessionId) => invoke('wait_automation_session', { sessionId }),
    execute: (call) => invoke('execute_automation_node', call),
    content: async (tool, args) => {
      const result =
        tool === 'upload_media'
          ? await invoke('mcp_upload_media', {
              requestId: request.requestId,
              filePath: args.filePath as string,
              apiBaseUrl: API_BASE_URL,
              token: token ?? '',
            })
          : await runContentTool(tool, args, contentCalls, active);
      if (!CONTENT_READS.has(tool)) await contentsChanged(queryClient);
      return result;
    },
    automation: (tool, args) => runAutomationTool(tool, args, { ...automationApi, startScript: startAutomationScriptRun }, active),
    media: (mediaId) => fetchMediaAsset(mediaId, { token, active }),
    now: () => pageTimers.now(),
  };
}
