'use strict';
// Account leases: acquire, resume, heartbeat, running, release and recover
// (state and rules in ../leases.js). Only the caller's organisation's
// accounts are seen; auditors and members with view access may not take one.
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const audit = require('../audit-log');
const { tables } = require('../directory');
const { leaseLength, leasesOf, currentLease, names, endLease, leaseJson, now } = require('../leases');

const BASE = '/api/v1/accounts/:accountId/leases';
const RELEASE_REASONS = new Set(['stopped', 'start_failed']);

function leaseAnswer(lease) {
  return { headers: { 'content-type': 'application/json' }, body: leaseJson(lease) };
}

// {principal, account} or {refused}.
function accountOf(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  const account = tables(ctx.data).accounts.find(
    (entry) => entry.id === ctx.params.accountId && entry.organizationId === principal.organization.id,
  );
  return account ? { principal, account } : { refused: refuse(404, '账号不存在') };
}

const accountTarget = (account) => ({ type: 'account', id: account.id, name: account.displayName });

function mayOperate(principal, account) {
  if (principal.role === 'owner' || principal.role === 'admin') return true;
  if (principal.role === 'auditor') return false;
  const access = account.accessRoles?.[principal.user.id] ?? 'operator';
  return access === 'operator';
}

function nextFencingToken(data, account) {
  const planned = data.nextFencingTokens?.[account.id];
  if (planned !== undefined) {
    delete data.nextFencingTokens[account.id];
    return BigInt(planned).toString();
  }
  return (BigInt(account.lastFencingToken ?? '0') + 1n).toString();
}

function acquire(ctx) {
  const { principal, account, refused } = accountOf(ctx);
  if (refused) return refused;
  if (!mayOperate(principal, account)) return refuse(403, '没有启动此账号的权限');
  const { deviceId, requestId } = ctx.json();
  if (typeof deviceId !== 'string' || !deviceId || typeof requestId !== 'string' || !requestId) {
    return refuse(422, '缺少设备或请求标识');
  }
  const held = currentLease(ctx.data, account);
  if (held && held.requestId === requestId && held.deviceId === deviceId) return leaseAnswer(held);
  if (account.state !== 'available') return refuse(409, '账号正在使用中');
  const fencingToken = nextFencingToken(ctx.data, account);
  const lease = {
    accountId: account.id,
    leaseId: crypto.randomUUID(),
    sessionId: crypto.randomUUID(),
    deviceId,
    fencingToken,
    state: 'active',
    userDataMode: account.userDataMode,
    userDataRevision: account.currentUserDataRevision,
    fingerprintSeed: account.fingerprintMode === 'fixed' ? '' : crypto.randomBytes(32).toString('hex'),
    expiresAt: new Date(now(ctx.data) + leaseLength(ctx.data)).toISOString(),
    requestId,
    userId: principal.user.id,
  };
  leasesOf(ctx.data)[lease.leaseId] = lease;
  account.lastFencingToken = fencingToken;
  account.currentLeaseId = lease.leaseId;
  account.state = 'in_use';
  account.occupiedBy = { type: 'member', displayName: principal.user.displayName, email: principal.user.email, automationRunId: null };
  audit.record(ctx.data, principal, 'account.session.start', accountTarget(account));
  return leaseAnswer(lease);
}

// The lease named in the path, checked against the body: {lease, account} or {refused}.
function namedLease(ctx, { recoveringRefused }) {
  const { account, refused } = accountOf(ctx);
  if (refused) return { refused };
  const lease = leasesOf(ctx.data)[ctx.params.leaseId];
  if (!lease || lease.accountId !== account.id) return { refused: refuse(404, '租约不存在') };
  const current = currentLease(ctx.data, account);
  let body;
  try {
    body = ctx.json();
  } catch {
    return { refused: refuse(400, '请求内容无效') };
  }
  if (current !== lease || !names(lease, body)) return { refused: refuse(409, '租约已失效') };
  if (recoveringRefused && lease.state === 'recovering') return { refused: refuse(409, '租约已过期，等待恢复') };
  return { lease, account, body };
}

module.exports = [
  { method: 'POST', path: BASE, handle: acquire },
  {
    method: 'POST',
    path: `${BASE}/resume`,
    handle(ctx) {
      const { account, refused } = accountOf(ctx);
      if (refused) return refused;
      const { deviceId } = ctx.json();
      const lease = currentLease(ctx.data, account);
      if (!lease || lease.deviceId !== deviceId) return refuse(404, '本设备没有此账号的租约');
      return leaseAnswer(lease);
    },
  },
  {
    method: 'POST',
    path: `${BASE}/recover`,
    handle(ctx) {
      const { principal, account, refused } = accountOf(ctx);
      if (refused) return refused;
      if (principal.role !== 'owner' && principal.role !== 'admin') return refuse(403, '只有管理员可以解除待恢复');
      const lease = currentLease(ctx.data, account);
      if (!lease || account.state !== 'recovering') return refuse(409, '账号不在待恢复状态');
      endLease(account, lease, 'recovered');
      audit.record(ctx.data, principal, 'account.lease.recovery', accountTarget(account));
      return { status: 204 };
    },
  },
  {
    method: 'POST',
    path: `${BASE}/:leaseId/heartbeat`,
    handle(ctx) {
      const { lease, refused } = namedLease(ctx, { recoveringRefused: true });
      if (refused) return refused;
      lease.expiresAt = new Date(now(ctx.data) + leaseLength(ctx.data)).toISOString();
      return leaseAnswer(lease);
    },
  },
  {
    method: 'POST',
    path: `${BASE}/:leaseId/running`,
    handle(ctx) {
      const { lease, refused } = namedLease(ctx, { recoveringRefused: true });
      if (refused) return refused;
      lease.state = 'running';
      return leaseAnswer(lease);
    },
  },
  {
    method: 'DELETE',
    path: `${BASE}/:leaseId`,
    handle(ctx) {
      const { lease, account, body, refused } = namedLease(ctx, { recoveringRefused: false });
      if (refused) return refused;
      if (!RELEASE_REASONS.has(body.reason)) return refuse(422, '缺少释放原因');
      endLease(account, lease, 'released');
      audit.record(ctx.data, authenticate(ctx).principal, 'account.session.end', accountTarget(account));
      lease.releaseReason = body.reason;
      return { status: 204 };
    },
  },
];
