// The signed-in workspace's side of the agent gateway: the identity heartbeat
// and the request loop, both only in the desktop window.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useLayoutEffect } from 'react';

import type { Identity as Principal } from '../workspace/identity';
import { agentIdentity } from '../foundation/agentIdentity';
import { invoke, isDesktop } from '../foundation/desktop';
import { PAGE_EVENTS, tokenStore } from '../foundation/storage';
import { pageTimers } from '../foundation/timers';
import { desktopToolContext } from './desktopToolContext';
import { executeToolRequest } from './executeToolRequest';
import { heartbeatIdentity, startHeartbeat } from './heartbeat';
import { startRequestLoop } from './requestLoop';

const sendIdentity = (identity: ReturnType<typeof heartbeatIdentity>) => {
  const sent = invoke('mcp_heartbeat', { identity });
  agentIdentity.told(sent);
  return sent;
};

/** Withdraws the signed-in identity from the gateway (sign-out, "返回登录"); never fails. */
export function withdrawAgentIdentity(): void {
  if (isDesktop()) void sendIdentity(null).catch(() => undefined);
}

export function useAgentGateway(principal: Principal): void {
  const queryClient = useQueryClient();
  const { id: userId } = principal.user;
  const { id: organizationId } = principal.organization;
  const { role } = principal;

  // A layout effect: the gateway hears of the new identity before any page's
  // own effects ask it about the identity (those wait for agentIdentity.heard).
  useLayoutEffect(() => {
    if (!isDesktop()) return undefined;
    const current = { user: { id: userId }, organization: { id: organizationId }, role };
    const stop = startHeartbeat(sendIdentity, () => heartbeatIdentity(current, tokenStore.read()), pageTimers);
    window.addEventListener(PAGE_EVENTS.unauthorized, withdrawAgentIdentity);
    window.addEventListener('pagehide', withdrawAgentIdentity);
    return () => {
      window.removeEventListener(PAGE_EVENTS.unauthorized, withdrawAgentIdentity);
      window.removeEventListener('pagehide', withdrawAgentIdentity);
      stop();
    };
  }, [userId, organizationId, role]);

  useEffect(() => {
    if (!isDesktop()) return undefined;
    return startRequestLoop({
      nextRequest: () => invoke('mcp_next_request'),
      requestActive: (requestId) => invoke('mcp_request_active', { requestId }),
      complete: (requestId, result) => invoke('mcp_complete', { requestId, result }),
      readToken: () => tokenStore.read(),
      execute: (request, active, token) => executeToolRequest(request, desktopToolContext(request, active, token, queryClient)),
      timers: pageTimers,
    });
  }, [queryClient]);
}
