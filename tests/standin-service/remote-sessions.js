'use strict';
// Cloud browsers on the service's machines: start requests that wait for the
// account and for a free cloud slot, the sessions they bind, and who controls
// each session. Shared by the remote routes and the media page.
//
//   data.remoteSessions[id]:      {id, accountId, organizationId, phase, phaseSince (ms),
//                                 controllerDeviceId, controlEpoch, createdAt, requestId}
//   data.remoteStartRequests[id]: {id, requestId, accountId, organizationId, deviceId,
//                                 state ("waiting", "bound", "cancelled", "expired"),
//                                 reason, sessionId, createdAt, requester}
//   data.remoteSlots:             cloud browsers that may run at once (default 2)
//   data.remoteDelays:            {acceptedMs, provisioningMs, stoppingMs, committingMs,
//                                 requestExpiryMs}: how long each phase lasts
//   data.remoteStartRequestsOff:  true: the start-request routes answer 404 (an older service)
//   data.remoteMediaPlainHttp:    true: mediaUrl is a plain http address
//   data.remoteMediaReports:      what the media pages reported, oldest first
//
// Phases move on when anything asks about remote sessions (settle), by the
// service's clock: accepted → provisioning → running, stopping → committing
// → released. A session that has not ended holds its account "in_use" by a
// "remote_agent"; waiting requests are bound oldest first.
const crypto = require('node:crypto');
const audit = require('./audit-log');
const { tables, now } = require('./directory');
const { currentLease } = require('./leases');

const DEFAULT_DELAYS = { acceptedMs: 200, provisioningMs: 400, stoppingMs: 300, committingMs: 300, requestExpiryMs: 60_000 };
const NEXT_PHASE = {
  accepted: ['provisioning', 'acceptedMs'],
  provisioning: ['running', 'provisioningMs'],
  stopping: ['committing', 'stoppingMs'],
  committing: ['released', 'committingMs'],
};
const ACTIVE = new Set(['accepted', 'provisioning', 'running']);
const ENDED = new Set(['released', 'failed']);

const sessionsOf = (data) => (data.remoteSessions ??= {});
const requestsOf = (data) => (data.remoteStartRequests ??= {});

function delay(data, name) {
  const value = Number(data.remoteDelays?.[name]);
  return Number.isFinite(value) && value >= 0 ? value : DEFAULT_DELAYS[name];
}

function slots(data) {
  const value = Number(data.remoteSlots);
  return Number.isInteger(value) && value >= 0 ? value : 2;
}

const accountOf = (data, id) => tables(data).accounts.find((account) => account.id === id);

function holdAccount(account) {
  account.state = 'in_use';
  account.occupiedBy = { type: 'remote_agent', displayName: '云端浏览器', email: null, automationRunId: null };
}

function freeAccount(account) {
  if (account?.occupiedBy?.type !== 'remote_agent') return;
  account.state = 'available';
  account.occupiedBy = null;
}

function setPhase(data, session, phase, at) {
  session.phase = phase;
  session.phaseSince = at;
  if (ENDED.has(phase)) freeAccount(accountOf(data, session.accountId));
}

function settleSession(data, session) {
  for (let step = NEXT_PHASE[session.phase]; step; step = NEXT_PHASE[session.phase]) {
    const due = session.phaseSince + delay(data, step[1]);
    if (now(data) < due) break;
    setPhase(data, session, step[0], due);
  }
}

const liveSessions = (data) => Object.values(sessionsOf(data)).filter((session) => !ENDED.has(session.phase));

/** The account's session that has not ended, or null. */
function liveSessionOf(data, accountId) {
  return liveSessions(data).find((session) => session.accountId === accountId) ?? null;
}

function newSession(data, request) {
  const at = now(data);
  const session = {
    id: crypto.randomUUID(),
    accountId: request.accountId,
    organizationId: request.organizationId,
    phase: 'accepted',
    phaseSince: at,
    controllerDeviceId: request.deviceId,
    controlEpoch: 1,
    createdAt: new Date(at).toISOString(),
    requestId: request.requestId,
  };
  sessionsOf(data)[session.id] = session;
  const account = accountOf(data, request.accountId);
  holdAccount(account);
  audit.record(data, request.requester, 'account.remote.start', { type: 'account', id: account.id, name: account.displayName });
  return session;
}

// Why the request cannot be bound now ("account_busy", "cloud_capacity"), or null.
function waitReason(data, request) {
  const account = accountOf(data, request.accountId);
  const lease = currentLease(data, account);
  const leased = lease && lease.state !== 'released' && lease.state !== 'recovered';
  if (leased || liveSessionOf(data, request.accountId) || (account.state !== 'available' && account.occupiedBy?.type !== 'remote_agent')) {
    return 'account_busy';
  }
  return liveSessions(data).length >= slots(data) ? 'cloud_capacity' : null;
}

function settleRequest(data, request) {
  if (request.state !== 'waiting') return;
  if (now(data) >= Date.parse(request.createdAt) + delay(data, 'requestExpiryMs')) {
    request.state = 'expired';
    request.reason = null;
    return;
  }
  request.reason = waitReason(data, request);
  if (request.reason !== null) return;
  request.state = 'bound';
  request.sessionId = newSession(data, request).id;
}

/** Moves every session and waiting request on to where the clock has them now. */
function settle(data) {
  for (const session of Object.values(sessionsOf(data))) settleSession(data, session);
  const waiting = Object.values(requestsOf(data)).filter((request) => request.state === 'waiting');
  waiting.sort((a, b) => a.seq - b.seq);
  for (const request of waiting) settleRequest(data, request);
}

/** A new start request (bound at once when the account and a slot are free). */
function openRequest(data, { account, principal, requestId, deviceId }) {
  const request = {
    id: crypto.randomUUID(),
    seq: (data.remoteSequence = (data.remoteSequence ?? 0) + 1),
    requestId,
    accountId: account.id,
    organizationId: account.organizationId,
    deviceId,
    state: 'waiting',
    reason: null,
    sessionId: null,
    createdAt: new Date(now(data)).toISOString(),
    requester: { user: principal.user, organization: principal.organization },
  };
  requestsOf(data)[request.id] = request;
  settleRequest(data, request);
  return request;
}

function sessionJson(session) {
  const { phaseSince, organizationId, requestId, ...record } = session;
  return record;
}

function requestJson(data, request) {
  const session = request.sessionId ? sessionsOf(data)[request.sessionId] : null;
  return {
    id: request.id,
    accountId: request.accountId,
    state: request.state,
    reason: request.reason,
    createdAt: request.createdAt,
    session: session ? sessionJson(session) : null,
  };
}

/** The picture's address for this session and control generation: stable while both are. */
function mediaUrl(data, session, host) {
  const scheme = data.remoteMediaPlainHttp === true ? 'http' : 'https';
  return `${scheme}://${host}/remote-media/${session.id}/${session.controlEpoch}`;
}

module.exports = {
  ACTIVE,
  ENDED,
  sessionsOf,
  requestsOf,
  accountOf,
  settle,
  setPhase,
  liveSessionOf,
  openRequest,
  sessionJson,
  requestJson,
  mediaUrl,
  newSession,
  waitReason,
};
