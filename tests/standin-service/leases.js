'use strict';
// The account leases the service hands out: one device at a time runs an
// account's browser. Shared by the lease routes and the user-data routes
// (which accept only the current lease's credentials).
//
//   data.leases[leaseId]:      {accountId, leaseId, sessionId, deviceId, fencingToken
//                               (decimal text), state ("active", "running",
//                               "recovering", "released", "recovered"), userDataMode,
//                               userDataRevision, fingerprintSeed, expiresAt, requestId, userId}
//   account.currentLeaseId:    the lease that holds the account, or absent
//   account.lastFencingToken:  decimal text of the last token handed out
//   data.nextFencingTokens:    {accountId: decimal text}: the token the next
//                              lease of that account gets (set through the control API)
//   data.leaseLengthMs:        a lease's life without heartbeats (default 120 s)
//
// Fencing tokens are unsigned 64-bit integers: kept as decimal text and
// written into answers as bare JSON numbers, so a token beyond 2^53 goes out
// exactly as a real service would send it.
const { now } = require('./directory');

const DEFAULT_LEASE_MS = 120_000;

function leaseLength(data) {
  const value = Number(data.leaseLengthMs);
  return Number.isFinite(value) && value > 0 ? value : DEFAULT_LEASE_MS;
}

function leasesOf(data) {
  data.leases ??= {};
  return data.leases;
}

// A lease past its time turns "recovering", and its account with it.
function settleExpiry(data, account) {
  const lease = account?.currentLeaseId ? leasesOf(data)[account.currentLeaseId] : null;
  if (!lease) return null;
  if ((lease.state === 'active' || lease.state === 'running') && now(data) >= Date.parse(lease.expiresAt)) {
    lease.state = 'recovering';
    account.state = 'recovering';
  }
  return lease;
}

// Settles every lease past its time, as the service does without waiting for
// a request about that account: a browser killed with its program leaves its
// account "recovering" (its device commits and releases it at the next start,
// a manager may recover it), never "in_use" for good. Returns how many turned.
function settleExpiredLeases(data) {
  let settled = 0;
  for (const account of data.accounts ?? []) {
    const before = account.state;
    settleExpiry(data, account);
    if (account.state !== before) settled += 1;
  }
  return settled;
}

// The lease that holds the account now (expiry settled), or null.
function currentLease(data, account) {
  return settleExpiry(data, account);
}

// Whether `given` ({leaseId, sessionId, deviceId, fencingToken}) names `lease`.
// The token compares as text: a token the client rounded never matches.
function names(lease, given) {
  return (
    Boolean(given) &&
    typeof given === 'object' &&
    given.leaseId === lease.leaseId &&
    given.sessionId === lease.sessionId &&
    given.deviceId === lease.deviceId &&
    String(given.fencingToken) === lease.fencingToken
  );
}

// Ends the account's lease: the account is free again.
function endLease(account, lease, state) {
  lease.state = state;
  delete account.currentLeaseId;
  account.state = 'available';
  account.occupiedBy = null;
}

// The JSON text of a lease record with its token as a bare number.
function leaseJson(lease) {
  const { requestId, userId, ...record } = lease;
  const marker = '"__fencing_token__"';
  return JSON.stringify({ ...record, fencingToken: '__fencing_token__' }).replace(marker, lease.fencingToken);
}

module.exports = { leaseLength, leasesOf, currentLease, settleExpiredLeases, names, endLease, leaseJson, now };
