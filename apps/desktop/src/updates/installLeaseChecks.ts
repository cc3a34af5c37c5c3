// What the installation asks of the lease keeper before it begins: resume
// every stored lease whose browser is gone, then whether any record remains.
import { leaseStore, resumeSweep } from '../accounts';

export const installLeaseChecks = {
  resumeSweep,
  leasesStored: (): boolean => Object.keys(leaseStore.all()).length > 0,
};
