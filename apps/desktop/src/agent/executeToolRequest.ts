// One agent request carried out with the signed-in user's own rights. Every
// wait on something outside is bracketed by the active check, so work for a
// withdrawn, timed-out or foreign request stops at the next step.
import { leaseMatchesSnapshot, type LeaseRecord } from '../accounts';
import { UnknownOutcome } from '../api/unknownOutcome';
import type { ToolRequest } from '../foundation/shellRecords';
import { toolHandler } from './agentTools';
import { browserNodeConfig, browserNodeType, nodeDeadline, UPLOAD_NODE } from './browserNode';
import { finished, type ExecutionResult } from './executionResult';
import { AGENT_MESSAGES } from './messages';
import type { AgentAccount, MediaAsset, Principal, ToolContext } from './toolContext';

const SAVING_SCRIPT_TOOLS = new Set(['create_automation_script', 'update_automation_script']);

/** Base64 characters of one upload's assets at most (100 MiB before encoding, with room for the prefixes). */
export const MAX_UPLOAD_CHARS = 140_000_000;

const ACCOUNT_PAGE = 30;

/** Owners and admins operate every account of their organisation, members those they are operators of. */
export function mayOperate(account: AgentAccount, principal: Principal): boolean {
  if (account.organizationId !== principal.organization.id || account.state === 'archived') return false;
  return principal.role === 'owner' || principal.role === 'admin' || account.accessRole === 'operator';
}

async function checkIdentity(request: ToolRequest, context: ToolContext): Promise<Principal> {
  const principal = await context.me();
  if (
    principal.user.id !== request.identity.userId ||
    principal.organization.id !== request.identity.organizationId ||
    principal.role === 'auditor'
  ) {
    throw new Error(AGENT_MESSAGES.noIdentity);
  }
  return principal;
}

/** Loads the principal and the account again: both must still allow the operation. */
async function recheck(request: ToolRequest, context: ToolContext, accountId: string | null): Promise<void> {
  const principal = await checkIdentity(request, context);
  if (accountId === null) return;
  const account = await context.account(accountId);
  if (!mayOperate(account, principal)) throw new Error(AGENT_MESSAGES.permissionChanged);
}

function isInvalidGraph(result: unknown): boolean {
  return typeof result === 'object' && result !== null && (result as { valid?: unknown }).valid === false;
}

/**
 * The service tools that store something. Once one has run, the check after
 * it can no longer undo it: a request gone inactive then is told as of
 * unknown outcome, never as one to send again.
 */
const STORING_TOOLS = new Set([
  'upload_media',
  'create_content',
  'update_content',
  'copy_content',
  'archive_content',
  'restore_content',
  'create_automation_script',
  'update_automation_script',
  'run_automation_script',
]);

async function step<T>(context: ToolContext, work: () => Promise<T>, tool?: string): Promise<T> {
  await context.active();
  const result = await work();
  try {
    await context.active();
  } catch (failure) {
    throw tool !== undefined && STORING_TOOLS.has(tool) ? new UnknownOutcome(failure) : failure;
  }
  return result;
}

/** Answers the request, or fails with the failure the loop turns into an answer. */
export async function executeToolRequest(request: ToolRequest, context: ToolContext): Promise<ExecutionResult> {
  const { tool, arguments: args } = request;
  await context.active();
  const principal = await checkIdentity(request, context);

  switch (toolHandler(tool)) {
    case 'content':
      return finished(await step(context, () => context.content(tool, args), tool));
    case 'automation': {
      const result = await step(context, () => context.automation(tool, args), tool);
      if (SAVING_SCRIPT_TOOLS.has(tool) && isInvalidGraph(result)) {
        return { state: 'failed', errorCode: 'invalid_graph', message: JSON.stringify(result) };
      }
      return finished(result);
    }
    case 'sessions':
    case 'accounts':
      return runWorkspaceTool(request, context, principal);
    default:
      return runBrowserTool(request, context, principal);
  }
}

/** The disposable sessions and the account list. */
async function runWorkspaceTool(request: ToolRequest, context: ToolContext, principal: Principal): Promise<ExecutionResult> {
  const { tool, arguments: args } = request;
  switch (tool) {
    case 'start_browser_session':
      return finished(await step(context, () => context.startSession(args, context.active)));
    case 'list_browser_sessions':
      return finished(await step(context, () => context.listSessions()));
    case 'stop_browser_session':
      return finished(await step(context, () => context.stopSession(String(args.sessionId))));
    case 'list_accounts': {
      const page = await context.accounts({
        limit: ACCOUNT_PAGE,
        ...(typeof args.cursor === 'string' ? { cursor: args.cursor } : {}),
        ...(typeof args.search === 'string' ? { search: args.search } : {}),
      });
      await context.active();
      return finished({
        items: page.items
          .filter((account) => mayOperate(account, principal))
          .map((account) => ({
            accountId: account.id,
            name: account.displayName,
            platform: account.platform,
            state: account.state,
          })),
        nextCursor: page.nextCursor ?? null,
      });
    }
    default:
      throw new Error(AGENT_MESSAGES.unsupported);
  }
}

/** The account's browser runs here under exactly the stored lease. */
function runsUnder(lease: LeaseRecord | undefined, snapshots: Awaited<ReturnType<ToolContext['snapshots']>>): lease is LeaseRecord {
  return lease !== undefined && snapshots.some((entry) => entry.status === 'running' && leaseMatchesSnapshot(lease, entry));
}

async function runBrowserTool(request: ToolRequest, context: ToolContext, principal: Principal): Promise<ExecutionResult> {
  const { tool, arguments: args } = request;
  const nodeType = browserNodeType(tool, args);
  if (nodeType === null && tool !== 'start_account' && tool !== 'stop_account') {
    throw new Error(AGENT_MESSAGES.unsupported);
  }

  let target: string;
  let accountId: string | null = null;
  if (nodeType !== null && typeof args.sessionId === 'string' && args.accountId === undefined) {
    target = args.sessionId;
    await step(context, () => context.paired(target));
  } else {
    const account = await context.account(String(args.accountId));
    if (!mayOperate(account, principal)) throw new Error(AGENT_MESSAGES.noAccountPermission);
    await context.active();
    accountId = account.id;
    if (tool === 'stop_account') {
      await context.stop(account.id);
      return finished({ accountId: account.id, stopped: true });
    }

    let lease = context.lease(account.id);
    if (!runsUnder(lease, await context.snapshots())) {
      await context.active();
      const headless = tool === 'start_account' && args.headless === true;
      await context.start(account, headless ? { agentMode: true, headless: true } : { agentMode: true });
      lease = context.lease(account.id);
      if (!lease) throw new Error(AGENT_MESSAGES.browserNotStarted);
    }
    const sessionId = lease.sessionId;
    await context.paired(sessionId);
    await context.active();
    await recheck(request, context, account.id);
    await context.active();
    if (tool === 'start_account') return finished({ accountId: account.id, running: true });
    target = sessionId;
  }

  const type = nodeType as string;
  const config = browserNodeConfig(tool, args);
  if (type === UPLOAD_NODE) {
    config.assetsJson = JSON.stringify(await uploadAssets(request, context, accountId));
    delete config.mediaId;
    delete config.mediaIds;
  }
  return (await context.execute({
    sessionId: target,
    commandId: request.requestId,
    node: { type, config },
    deadlineAt: nodeDeadline(request.deadlineAt, context.now()),
  })) as ExecutionResult;
}

/** Fetches the media in order, within the total size, then checks the rights again. */
async function uploadAssets(request: ToolRequest, context: ToolContext, accountId: string | null): Promise<MediaAsset[]> {
  const { arguments: args } = request;
  const ids = Array.isArray(args.mediaIds) ? args.mediaIds : args.mediaId !== undefined ? [args.mediaId] : [];
  const assets: MediaAsset[] = [];
  let total = 0;
  for (const id of ids) {
    await context.active();
    const asset = await context.media(String(id));
    total += asset.dataUrl.length;
    if (total > MAX_UPLOAD_CHARS) throw new Error(AGENT_MESSAGES.uploadTooLarge);
    assets.push(asset);
  }
  await context.active();
  await recheck(request, context, accountId);
  await context.active();
  return assets;
}
