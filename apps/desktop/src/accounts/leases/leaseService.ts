// The lease protocol with the service: every answer that names a lease is
// read through the fencing-token check before anything uses it.
import { leasesApi } from '../../api/service';
import { deviceId } from './deviceId';
import type { LeaseRecord } from './leaseRecord';

export type ReleaseReason = 'stopped' | 'start_failed';

export const leaseService = {
  /** A new lease; `requestId` is made once per start attempt. */
  async acquire(accountId: string, signal?: AbortSignal, requestId: string = crypto.randomUUID()): Promise<LeaseRecord> {
    return leasesApi.take(accountId, { deviceId: deviceId(), requestId }, signal);
  },
  /** The lease this device holds; an ApiError 404 when it holds none. */
  async resume(accountId: string): Promise<LeaseRecord> {
    return leasesApi.resume(accountId, { deviceId: deviceId() });
  },
  /** At most 8 s. */
  async heartbeat(lease: LeaseRecord, signal?: AbortSignal): Promise<Partial<LeaseRecord>> {
    return leasesApi.heartbeat(lease, signal);
  },
  async running(lease: LeaseRecord, signal?: AbortSignal): Promise<Partial<LeaseRecord>> {
    return leasesApi.running(lease, signal);
  },
  async release(lease: LeaseRecord, reason: ReleaseReason, signal?: AbortSignal): Promise<void> {
    await leasesApi.release(lease, reason, signal);
  },
  async recover(accountId: string): Promise<void> {
    await leasesApi.recover(accountId);
  },
};
