// The start of an account's browser on this machine: proxy check, lease,
// profile restore, launch, pairing (for agents) and the running report. A
// start that fails after the lease was taken stops what it started and gives
// the lease back.
import { isDesktop } from '../../foundation/desktop';
import { checkProxyFromDevice, type ProxyRecord } from '../../proxies';
import { localTaskGuard } from '../localTaskGuard';
import { currentLease, heartbeatAndMerge, startLeaseHeartbeat } from '../leases/leaseHeartbeat';
import type { LeaseRecord } from '../leases/leaseRecord';
import { leaseService } from '../leases/leaseService';
import { leaseStore } from '../leases/leaseStore';
import { launchAccountBrowser, prepareBootstrapUrl } from './launch';
import type { RuntimeContext } from './runtimeContext';
import { restoreUserData, shellCall, START_DESKTOP_ONLY, stopLocalBrowser } from './shellCalls';
import type { StartInput } from './startInput';
import { startsUnderWay } from './startsUnderWay';
import { StartTimeLimit } from './startTimeLimit';
import { undoneStarts } from './undoneStarts';

export const AGENT_WITH_AUTHORIZATION = 'Agent 启动不支持授权登录流程';
export const HEADLESS_WITH_AUTHORIZATION = '授权登录流程不支持 headless 模式';
export const BOUND_PROXY_MISSING = '账号绑定的代理不存在或已不可用';

/** The bound proxy, tested from this device; fails before any lease is taken. */
async function checkedProxy(input: StartInput, context: RuntimeContext): Promise<ProxyRecord | undefined> {
  const { account } = input;
  if (account.connectionMode !== 'proxy') return undefined;
  const proxies = await context.networkProfiles();
  const proxy = proxies.find((entry) => entry.id === account.networkProfileId);
  if (!proxy) throw new Error(BOUND_PROXY_MISSING);
  await checkProxyFromDevice(proxy);
  return proxy;
}

/**
 * Runs one start as a local task within its time limit; resolves with its
 * input. A start whose time is up fails only once it has undone what it did.
 */
export async function startAccount(input: StartInput, context: RuntimeContext): Promise<StartInput> {
  const limit = new StartTimeLimit(context.timers);
  try {
    return await localTaskGuard.runTask(() => startsUnderWay.track(input.account.id, () => startUnderGuard(input, context, limit)));
  } finally {
    limit.end();
  }
}

async function startUnderGuard(input: StartInput, context: RuntimeContext, limit: StartTimeLimit): Promise<StartInput> {
  const options = input.options ?? {};
  if (!isDesktop()) throw new Error(START_DESKTOP_ONLY);
  if (options.authorizationUrl && options.agentMode) throw new Error(AGENT_WITH_AUTHORIZATION);
  if (options.authorizationUrl && options.headless) throw new Error(HEADLESS_WITH_AUTHORIZATION);

  // Nothing is taken before the lease: a check still under way is left behind.
  const proxy = await limit.race(checkedProxy(input, context));
  limit.check();
  const acquired = await leaseService.acquire(input.account.id, limit.signal);
  leaseStore.store(acquired);

  let ended = false;
  let reported = false;
  const stopHeartbeat = startLeaseHeartbeat(acquired, { timers: context.timers, skip: () => ended });
  const lease = (): LeaseRecord => currentLease(acquired);
  try {
    limit.check();
    const bootstrapUrl = options.agentMode ? await limit.shell(prepareBootstrapUrl(acquired.sessionId)) : null;
    await limit.paused(() => restoreUserData(lease()));
    limit.check();
    await heartbeatAndMerge(lease(), leaseStore, limit.signal);
    limit.check();
    await launchAccountBrowser({
      account: input.account,
      lease: lease(),
      proxy,
      authorizationUrl: options.authorizationUrl,
      headless: options.headless,
      bootstrapUrl,
      limit,
    });
    limit.check();
    if (options.agentMode) await limit.shell(shellCall('wait_automation_session', { sessionId: acquired.sessionId }));
    limit.check();
    const answer = await leaseService.running(lease(), limit.signal);
    reported = true;
    leaseStore.store({ ...lease(), ...answer } as LeaseRecord);
    undoneStarts.clear(input.account.id);
    return input;
  } catch (error) {
    ended = true;
    // A step given up at the limit fails with the limit's own error.
    const failure = limit.failure ?? error;
    await limit.undo(stopLocalBrowser(input.account.id, lease()));
    if (!reported) {
      const failed = lease();
      // A release that fails keeps the record: the keeper loop or a resume sweep settles it.
      await limit.undo(leaseService.release(failed, 'start_failed').then(() => leaseStore.forget(failed)));
    }
    undoneStarts.record(input.account.id, context.timers.now());
    throw failure;
  } finally {
    ended = true;
    stopHeartbeat();
  }
}
