'use strict';
// The remote-session endpoints (state and rules in ../remote-sessions.js).
// Every route needs a session of the caller's organisation; starting,
// controlling, taking over, stopping and cancelling need a role that
// operates (not "auditor") and operator access to the account (403).
// Control and stop need the controlling device and the current epoch; take
// over needs the current epoch (409 otherwise).
const { refuse, authenticate } = require('./bearer');
const { jsonObject } = require('./body');
const audit = require('../audit-log');
const { tables, now } = require('../directory');
const { accessOf } = require('../account-access');
const remote = require('../remote-sessions');

const OFF_MESSAGE = 'stand-in: start requests are switched off';

// {principal, account} of the path's account, or {refused}.
function visibleAccount(ctx, accountId) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  const account = tables(ctx.data).accounts.find((entry) => entry.id === accountId && entry.organizationId === principal.organization.id);
  if (!account || accessOf(account, principal) === 'none') return { refused: refuse(404, '账号不存在') };
  return { principal, account };
}

function mayOperate(principal, account) {
  return principal.role !== 'auditor' && accessOf(account, principal) === 'operator';
}

// {principal, account} for a change of the account's cloud browser, or {refused}.
function operatedAccount(ctx, accountId) {
  const found = visibleAccount(ctx, accountId);
  if (found.refused) return found;
  if (!mayOperate(found.principal, found.account)) return { refused: refuse(403, '没有操作此账号云端浏览器的权限') };
  return found;
}

// {principal, account, record} for a session or start request of the caller's
// organisation (after settling), or {refused} with `missing` for an unknown one.
function namedRecord(ctx, record, { operate, missing }) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!record || record.organizationId !== principal.organization.id) return { refused: refuse(404, missing) };
  const found = operate ? operatedAccount(ctx, record.accountId) : visibleAccount(ctx, record.accountId);
  return found.refused ? found : { ...found, record };
}

function namedSession(ctx, options) {
  remote.settle(ctx.data);
  const found = namedRecord(ctx, remote.sessionsOf(ctx.data)[ctx.params.remoteSessionId], { ...options, missing: '云端会话不存在' });
  return found.refused ? found : { ...found, session: found.record };
}

function namedRequest(ctx, options) {
  remote.settle(ctx.data);
  const found = namedRecord(ctx, remote.requestsOf(ctx.data)[ctx.params.requestId], { ...options, missing: '启动请求不存在' });
  return found.refused ? found : { ...found, request: found.record };
}

// {requestId, deviceId} of a start, or {refused}.
function startBody(ctx) {
  const { body, refused } = jsonObject(ctx);
  if (refused) return { refused };
  if (typeof body.requestId !== 'string' || !body.requestId || typeof body.deviceId !== 'string' || !body.deviceId) {
    return { refused: refuse(422, '缺少请求或设备标识') };
  }
  return { requestId: body.requestId, deviceId: body.deviceId };
}

// {deviceId, controlEpoch} of control, take-over and stop, or {refused}.
function controlBody(ctx) {
  const { body, refused } = jsonObject(ctx);
  if (refused) return { refused };
  if (typeof body.deviceId !== 'string' || !body.deviceId || !Number.isInteger(body.controlEpoch)) {
    return { refused: refuse(422, '缺少设备标识或控制代次') };
  }
  return { deviceId: body.deviceId, controlEpoch: body.controlEpoch };
}

const requestsSwitchedOff = (ctx) => ctx.data.remoteStartRequestsOff === true;
const target = (account) => ({ type: 'account', id: account.id, name: account.displayName });

// The common part of both starts: {principal, account, body, answer?} or {refused}.
function startOf(ctx) {
  remote.settle(ctx.data);
  const found = operatedAccount(ctx, ctx.params.accountId);
  if (found.refused) return found;
  const body = startBody(ctx);
  if (body.refused) return body;
  if (found.account.state === 'archived') return { refused: refuse(409, '账号已归档') };
  const requests = Object.values(remote.requestsOf(ctx.data));
  const same = requests.find((request) => request.requestId === body.requestId);
  if (same && same.accountId !== found.account.id) return { refused: refuse(409, '请求标识已用于其他账号') };
  return { ...found, body, same, requests };
}

function startRequest(ctx) {
  if (requestsSwitchedOff(ctx)) return refuse(404, OFF_MESSAGE);
  const start = startOf(ctx);
  if (start.refused) return start.refused;
  const { principal, account, body, same, requests } = start;
  if (same) return { json: remote.requestJson(ctx.data, same) };
  const open = requests.find((request) => request.accountId === account.id && request.state === 'waiting');
  if (open) return { json: remote.requestJson(ctx.data, open) };
  const live = remote.liveSessionOf(ctx.data, account.id);
  if (live) return { json: remote.sessionJson(live) };
  const request = remote.openRequest(ctx.data, { account, principal, ...body });
  return { status: 201, json: remote.requestJson(ctx.data, request) };
}

// The older service's start: a session at once, or 409 when it cannot make one.
function directStart(ctx) {
  const start = startOf(ctx);
  if (start.refused) return start.refused;
  const { principal, account, body, same } = start;
  if (same?.sessionId) return { json: remote.sessionJson(remote.sessionsOf(ctx.data)[same.sessionId]) };
  const live = remote.liveSessionOf(ctx.data, account.id);
  if (live) return { json: remote.sessionJson(live) };
  const request = { accountId: account.id, organizationId: account.organizationId, ...body };
  const reason = remote.waitReason(ctx.data, request);
  if (reason === 'account_busy') return refuse(409, '账号正在使用中');
  if (reason !== null) return refuse(409, '云端资源已满，请稍后重试');
  const opened = remote.openRequest(ctx.data, { account, principal, ...body });
  return { status: 201, json: remote.sessionJson(remote.sessionsOf(ctx.data)[opened.sessionId]) };
}

function picture(ctx, session) {
  return session.phase === 'running' ? remote.mediaUrl(ctx.data, session, ctx.headers.host) : null;
}

// Control and stop: the controlling device with the current epoch; take over: the current epoch.
function controlChange(kind) {
  return (ctx) => {
    const found = namedSession(ctx, { operate: true });
    if (found.refused) return found.refused;
    const body = controlBody(ctx);
    if (body.refused) return body.refused;
    const { principal, account, session } = found;
    if (!remote.ACTIVE.has(session.phase)) return refuse(409, '云端会话已结束');
    if (body.controlEpoch !== session.controlEpoch) return refuse(409, '控制已变更，请刷新后重试');
    if (kind !== 'take' && body.deviceId !== session.controllerDeviceId) return refuse(409, '会话正由其他设备控制');
    if (kind === 'take') {
      session.controllerDeviceId = body.deviceId;
      session.controlEpoch += 1;
      audit.record(ctx.data, principal, 'account.remote.take_control', target(account));
    } else if (kind === 'stop') {
      remote.setPhase(ctx.data, session, 'stopping', now(ctx.data));
      audit.record(ctx.data, principal, 'account.remote.stop_requested', target(account));
      return { json: { session: remote.sessionJson(session) } };
    }
    return { json: { session: remote.sessionJson(session), mediaUrl: picture(ctx, session) } };
  };
}

function switchable(handle) {
  return (ctx) => (requestsSwitchedOff(ctx) ? refuse(404, OFF_MESSAGE) : handle(ctx));
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/accounts/:accountId/remote-session',
    handle(ctx) {
      remote.settle(ctx.data);
      const found = visibleAccount(ctx, ctx.params.accountId);
      if (found.refused) return found.refused;
      const live = remote.liveSessionOf(ctx.data, found.account.id);
      return { json: live ? remote.sessionJson(live) : null };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/remote-sessions/:remoteSessionId',
    handle(ctx) {
      const found = namedSession(ctx, { operate: false });
      return found.refused ?? { json: remote.sessionJson(found.session) };
    },
  },
  { method: 'POST', path: '/api/v1/accounts/:accountId/remote-start-requests', handle: startRequest },
  { method: 'POST', path: '/api/v1/accounts/:accountId/remote-start', handle: directStart },
  { method: 'POST', path: '/api/v1/remote-sessions/:remoteSessionId/control', handle: controlChange('control') },
  { method: 'POST', path: '/api/v1/remote-sessions/:remoteSessionId/take-control', handle: controlChange('take') },
  { method: 'POST', path: '/api/v1/remote-sessions/:remoteSessionId/stop', handle: controlChange('stop') },
  {
    method: 'GET',
    path: '/api/v1/accounts/:accountId/remote-start-request',
    handle: switchable((ctx) => {
      remote.settle(ctx.data);
      const found = visibleAccount(ctx, ctx.params.accountId);
      if (found.refused) return found.refused;
      const open = Object.values(remote.requestsOf(ctx.data)).find(
        (request) => request.accountId === found.account.id && request.state === 'waiting',
      );
      return open ? { json: remote.requestJson(ctx.data, open) } : refuse(404, '没有等待中的启动请求');
    }),
  },
  {
    method: 'GET',
    path: '/api/v1/remote-start-requests/:requestId',
    handle: switchable((ctx) => {
      const found = namedRequest(ctx, { operate: false });
      return found.refused ?? { json: remote.requestJson(ctx.data, found.request) };
    }),
  },
  {
    method: 'POST',
    path: '/api/v1/remote-start-requests/:requestId/cancel',
    handle: switchable((ctx) => {
      const found = namedRequest(ctx, { operate: true });
      if (found.refused) return found.refused;
      if (found.request.state === 'waiting') {
        found.request.state = 'cancelled';
        found.request.reason = null;
      }
      return { json: remote.requestJson(ctx.data, found.request) };
    }),
  },
  {
    method: 'GET',
    path: '/api/v1/remote-start-requests',
    handle: switchable((ctx) => {
      remote.settle(ctx.data);
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const accounts = tables(ctx.data).accounts;
      const accountIds = Object.values(remote.requestsOf(ctx.data))
        .filter((request) => request.state === 'waiting' && request.organizationId === principal.organization.id)
        .map((request) => request.accountId)
        .filter((id) => {
          const account = accounts.find((a) => a.id === id);
          return account && accessOf(account, principal) !== 'none';
        });
      return { json: { accountIds: [...new Set(accountIds)] } };
    }),
  },
  ...require('./remote-media'),
];
