// The lease protocol with the service: every answer that names a lease is
// read through the fencing-token check before anything uses it.
import { leasesApi, type LeaseRecord as ServiceLease } from '../../api/service';
import { deviceId } from './deviceId';
import { readLeaseAnswer, readLeaseRecord, type LeaseRecord } from './leaseRecord';

export type ReleaseReason = 'stopped' | 'start_failed';

const asBody = (lease: LeaseRecord) => lease as unknown as ServiceLease;

export const leaseService = {
  /** A new lease; `requestId` is made once per start attempt. */
  async acquire(accountId: string, requestId: string = crypto.randomUUID()): Promise<LeaseRecord> {
    return readLeaseRecord(await leasesApi.take(accountId, { deviceId: deviceId(), requestId }), accountId);
  },
  /** The lease this device holds; an ApiError 404 when it holds none. */
  async resume(accountId: string): Promise<LeaseRecord> {
    return readLeaseRecord(await leasesApi.resume(accountId, { deviceId: deviceId() }), accountId);
  },
  /** At most 8 s. */
  async heartbeat(lease: LeaseRecord): Promise<Partial<LeaseRecord>> {
    return readLeaseAnswer(await leasesApi.heartbeat(lease.accountId, asBody(lease)));
  },
  async running(lease: LeaseRecord): Promise<Partial<LeaseRecord>> {
    return readLeaseAnswer(await leasesApi.running(lease.accountId, asBody(lease)));
  },
  async release(lease: LeaseRecord, reason: ReleaseReason): Promise<void> {
    await leasesApi.release(lease.accountId, asBody(lease), reason);
  },
  async recover(accountId: string): Promise<void> {
    await leasesApi.recover(accountId);
  },
};
