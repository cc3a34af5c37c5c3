// The account start and stop roads of the accounts area, as the interpreter
// uses them: the lease keeper's protocol and store, the launch under a held
// lease, and the shared stop flow.
import { accountsApi, proxiesApi } from '../../api/service';
import {
  currentLease,
  heartbeatAndMerge,
  leaseService,
  leaseStore,
  startLeaseHeartbeat,
  type LeaseRecord,
  launchAccountBrowser,
  restoreUserData,
  stopAccountBrowser,
  stopLocalBrowser,
  type StartAccount,
} from '../../accounts';
import { checkProxyFromDevice, type ProxyRecord } from '../../proxies';
import type { SessionLease, SessionRoads } from './environment';

const asRecord = (lease: SessionLease) => lease as LeaseRecord;

export const accountRoads: SessionRoads = {
  readAccount: (accountId) => accountsApi.get(accountId),
  networkProfiles: async () => (await proxiesApi.list()).items,
  testProxy: (proxy) => checkProxyFromDevice(proxy as ProxyRecord),
  async acquireLease(accountId) {
    const lease = await leaseService.acquire(accountId);
    leaseStore.store(lease);
    return lease;
  },
  startHeartbeat: (lease, ended) => startLeaseHeartbeat(asRecord(lease), { skip: ended }),
  currentLease: (lease) => currentLease(asRecord(lease)),
  heartbeat: (lease) => heartbeatAndMerge(asRecord(lease)),
  restoreUserData: (lease) => restoreUserData(asRecord(lease)),
  async launch(account, lease, proxy, bootstrapUrl) {
    await launchAccountBrowser({
      account: account as unknown as StartAccount,
      lease: asRecord(lease),
      proxy: proxy as ProxyRecord | undefined,
      bootstrapUrl,
    });
  },
  async reportRunning(lease) {
    const running = { ...lease, ...(await leaseService.running(asRecord(lease))) } as LeaseRecord;
    leaseStore.store(running);
    return running;
  },
  stopLocalBrowser: (accountId, lease) => stopLocalBrowser(accountId, asRecord(lease)),
  releaseLease: (lease, reason) => leaseService.release(asRecord(lease), reason),
  forgetLease: (lease) => leaseStore.forget(asRecord(lease)),
  stopAccount: (accountId) => stopAccountBrowser(accountId),
};
