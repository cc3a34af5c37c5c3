// What the installation asks of the lease keeper before it begins.
// TODO(wire): the lease keeper's resume sweep and lease store.
export const installLeaseChecks = {
  resumeSweep: async (): Promise<void> => undefined,
  leasesStored: (): boolean => false,
};
