import { afterEach, describe, expect, it } from 'vitest';

import { ACCOUNT_ID, lease, restoreGlobals, road } from '../../testing/accountRoad';
import { leaseStore } from './leaseStore';
import { resumeSweep } from './resumeSweep';

afterEach(restoreGlobals);

const resumePath = `POST /accounts/${ACCOUNT_ID}/leases/resume`;

describe('resume sweep', () => {
  it.each([
    { name: 'persistent lease with uncommitted data stays', mode: 'persistent', pending: true, kept: true },
    { name: 'persistent lease without pending data is forgotten', mode: 'persistent', pending: false, kept: false },
    { name: 'ephemeral lease is forgotten', mode: 'ephemeral', pending: true, kept: false },
  ])('service no longer knows the lease: $name', async ({ mode, pending, kept }) => {
    const { shell, service } = road();
    leaseStore.store(lease({ userDataMode: mode }));
    service.on(resumePath, () => ({ status: 404, json: { message: 'none' } }));
    shell.on('account_has_pending_user_data', () => pending);
    await resumeSweep();
    expect(leaseStore.get(ACCOUNT_ID) !== undefined).toBe(kept);
  });

  it('leaves running accounts alone and ends with any other failure', async () => {
    const { shell, service } = road();
    leaseStore.store(lease());
    shell.on('get_local_runtime_state', () => [{ ...lease(), status: 'running' }]);
    await resumeSweep();
    expect(service.routes()).toEqual([]);
    shell.on('get_local_runtime_state', () => []);
    service.on(resumePath, () => ({ status: 500, json: { message: 'down' } }));
    await expect(resumeSweep()).rejects.toThrow('down');
    expect(leaseStore.get(ACCOUNT_ID)).toBeDefined();
  });
});
