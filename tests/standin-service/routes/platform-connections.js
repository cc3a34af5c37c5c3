'use strict';
// Platform connections: the providers the service can authorize with, the
// organisation's connections to platform identities, their authorization
// sessions, assets and events. State lives in ctx.data (publications read the
// same connections and assets):
//   data.platformProviders: [{key, name, configured, message, scopes}]
//     (default: TikTok configured with six scopes, Instagram not configured)
//   data.platformConnections: [{id, organizationId?, providerKey, name, remark,
//     status, subjectName, externalSubjectId, scopes, browserAccountId,
//     lastSyncedAt, lastError, revision, revocationPending}] (fields left out
//     read as empty; "browserAccountName" is looked up when answered)
//   data.platformAssets: {connectionId: [{id, name, type, externalId,
//     accessState, capabilities}]}
//   data.platformEvents: {connectionId: [{id, action, createdAt}]} oldest first
//   data.platformSessions: [{id, connectionId, status, authorizationUrl, error,
//     createdAt, approvedAt?, grant?}]
//   data.platformSessionLifeMs: a "pending" or "processing" session older than
//     this is "expired" (default 10 minutes; the service clock of directory.js)
//   data.platformExchangeMs: how long an approved session stays "processing"
//     before it is "succeeded" (default 0)
//
// The platform's side (no token; tests and the demo play the user at the
// platform): POST /__platform/authorizations/{state} with {"decision":
// "approve", "scopes", "subject": {id, name}, "assets"?} or {"decision":
// "deny", "error"?}; POST /__platform/revocations/{connectionId} confirms a
// pending revocation. "state" is the session id the authorization address
// carries.
//
// Changes are for owners and admins (403); every change of a connection adds
// 1 to its revision, and one that names another "expectedRevision" is 409.
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const { tables, now } = require('../directory');

const PAGE_LIMIT = 100;
const EVENT_LIMIT = 100;
const NAME_LIMIT = 100;
const REMARK_LIMIT = 1000;
const SESSION_LIFE_MS = 10 * 60 * 1000;
const MANAGERS = ['owner', 'admin'];
const AUTHORIZATION_PAGES = {
  tiktok: 'https://www.tiktok.com/v2/auth/authorize/',
  instagram: 'https://www.instagram.com/oauth/authorize',
};
const TIKTOK_SCOPES = ['user.info.basic', 'user.info.profile', 'user.info.stats', 'video.list', 'video.upload', 'video.publish'];
const DEFAULT_PROVIDERS = [
  { key: 'tiktok', name: 'TikTok', configured: true, message: '', scopes: TIKTOK_SCOPES },
  {
    key: 'instagram',
    name: 'Instagram',
    configured: false,
    message: 'Instagram 官方授权尚未配置',
    scopes: ['instagram_business_basic', 'instagram_business_content_publish'],
  },
];
// Which scope makes a capability available.
const CAPABILITY_SCOPES = [
  ['identity.read', 'user.info.basic'],
  ['publish.video', 'video.publish'],
  ['analytics.read', 'user.info.stats'],
];

const providers = (data) => data.platformProviders ?? DEFAULT_PROVIDERS;
const providerOf = (data, key) => providers(data).find((p) => p.key === key) ?? null;
const sessions = (data) => (data.platformSessions ??= []);
const stamp = (data) => new Date(now(data)).toISOString();

function connectionsOf(data, organizationId) {
  return (data.platformConnections ?? []).filter((c) => !c.organizationId || c.organizationId === organizationId);
}

function readBody(ctx) {
  try {
    const body = ctx.json();
    return body && typeof body === 'object' && !Array.isArray(body) ? body : null;
  } catch {
    return null;
  }
}

function integer(text, fallback) {
  const value = Number(text ?? fallback);
  return Number.isInteger(value) && value >= 0 ? value : null;
}

function addEvent(data, connectionId, action) {
  data.platformEvents ??= {};
  (data.platformEvents[connectionId] ??= []).push({ id: crypto.randomUUID(), action, createdAt: stamp(data) });
}

function changed(connection, data, action) {
  connection.revision = (connection.revision ?? 1) + 1;
  if (action) addEvent(data, connection.id, action);
}

function accountName(data, accountId) {
  if (!accountId) return null;
  return tables(data).accounts.find((a) => a.id === accountId)?.displayName ?? null;
}

function view(data, connection) {
  const { organizationId, ...fields } = connection;
  return {
    name: '',
    remark: '',
    status: 'pending_authorization',
    subjectName: '',
    externalSubjectId: '',
    scopes: [],
    browserAccountId: null,
    lastSyncedAt: null,
    lastError: '',
    revision: 1,
    revocationPending: false,
    ...fields,
    browserAccountName: accountName(data, connection.browserAccountId),
  };
}

function sessionView(session) {
  const { connectionId, organizationId, createdAt, approvedAt, grant, ...fields } = session;
  return fields;
}

// The assets a grant makes: the given ones, else the identity itself with the
// capabilities its scopes allow.
function grantedAssets(grant) {
  if (Array.isArray(grant.assets)) return grant.assets;
  const capabilities = CAPABILITY_SCOPES.map(([key, scope]) =>
    grant.scopes.includes(scope)
      ? { key, status: 'available', reason: '' }
      : { key, status: 'unavailable', reason: `未获得 ${scope} 权限` },
  );
  return [
    {
      id: crypto.randomUUID(),
      name: grant.subject.name,
      type: 'account',
      externalId: grant.subject.id,
      accessState: 'active',
      capabilities,
    },
  ];
}

function complete(data, session) {
  const connection = (data.platformConnections ?? []).find((c) => c.id === session.connectionId);
  session.status = 'succeeded';
  if (!connection) return;
  const { grant } = session;
  Object.assign(connection, {
    status: 'connected',
    subjectName: grant.subject.name,
    externalSubjectId: grant.subject.id,
    scopes: grant.scopes,
    lastError: '',
    revocationPending: false,
  });
  data.platformAssets ??= {};
  data.platformAssets[connection.id] = grantedAssets(grant);
  changed(connection, data, 'authorization.completed');
}

// Moves a session on by the service's clock: expiry, then the end of the
// platform exchange of an approved one.
function settle(data, session) {
  const at = now(data);
  if (session.status === 'processing' && at - session.approvedAt >= (data.platformExchangeMs ?? 0)) complete(data, session);
  if (
    ['pending', 'processing'].includes(session.status) &&
    at - Date.parse(session.createdAt) >= (data.platformSessionLifeMs ?? SESSION_LIFE_MS)
  ) {
    session.status = 'expired';
  }
  return session;
}

function settleAll(data) {
  for (const session of sessions(data)) settle(data, session);
}

// {principal, connection?} or {refused}; `manage` asks for an owner or admin.
function caller(ctx, manage) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (manage && !MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有所有者或管理员可以管理平台连接') };
  settleAll(ctx.data);
  if (!ctx.params.connectionId) return { principal };
  const connection = connectionsOf(ctx.data, principal.organization.id).find((c) => c.id === ctx.params.connectionId);
  return connection ? { principal, connection } : { refused: refuse(404, '平台连接不存在') };
}

function staleRevision(body, connection) {
  return body?.expectedRevision !== (connection.revision ?? 1) ? refuse(409, '连接已被修改，请刷新后重试') : null;
}

// The refusal of the fields of a create or change, or null.
function fieldRefusal(data, body, organizationId) {
  if (!providerOf(data, body.providerKey)) return refuse(422, '不支持的平台');
  const name = typeof body.name === 'string' ? body.name.trim() : '';
  if (!name) return refuse(422, '请输入连接名称');
  if ([...name].length > NAME_LIMIT) return refuse(422, '连接名称不能超过 100 个字符');
  if (typeof body.remark !== 'string' && body.remark !== undefined) return refuse(422, '备注无效');
  if ([...(body.remark ?? '')].length > REMARK_LIMIT) return refuse(422, '备注不能超过 1000 个字符');
  const accountId = body.browserAccountId ?? null;
  if (accountId !== null && !tables(data).accounts.some((a) => a.id === accountId && a.organizationId === organizationId)) {
    return refuse(422, '浏览器账号不存在');
  }
  return null;
}

function authorizationUrl(providerKey, provider, sessionId) {
  const query = new URLSearchParams({
    client_key: 'ostrelin-standin',
    response_type: 'code',
    scope: provider.scopes.join(','),
    redirect_uri: 'https://ostrelin.app/platform-authorization/callback',
    state: sessionId,
  });
  return `${AUTHORIZATION_PAGES[providerKey] ?? `https://${providerKey}.invalid/authorize`}?${query}`;
}

function sessionOf(ctx, principal) {
  return (
    sessions(ctx.data).find(
      (s) => s.id === ctx.params.sessionId && (!s.organizationId || s.organizationId === principal.organization.id),
    ) ?? null
  );
}

function create(ctx) {
  const { principal, refused } = caller(ctx, true);
  if (refused) return refused;
  const body = readBody(ctx) ?? {};
  const refusal = fieldRefusal(ctx.data, body, principal.organization.id);
  if (refusal) return refusal;
  const connection = {
    id: crypto.randomUUID(),
    organizationId: principal.organization.id,
    providerKey: body.providerKey,
    name: body.name.trim(),
    remark: body.remark ?? '',
    status: 'pending_authorization',
    subjectName: '',
    externalSubjectId: '',
    scopes: [],
    browserAccountId: body.browserAccountId ?? null,
    lastSyncedAt: null,
    lastError: '',
    revision: 1,
    revocationPending: false,
  };
  (ctx.data.platformConnections ??= []).push(connection);
  addEvent(ctx.data, connection.id, 'connection.created');
  return { status: 201, json: view(ctx.data, connection) };
}

function change(ctx) {
  const { principal, connection, refused } = caller(ctx, true);
  if (refused) return refused;
  const body = readBody(ctx) ?? {};
  const stale = staleRevision(body, connection);
  if (stale) return stale;
  const refusal = fieldRefusal(ctx.data, body, principal.organization.id);
  if (refusal) return refusal;
  if (body.providerKey !== connection.providerKey) return refuse(422, '不能更换连接的平台');
  Object.assign(connection, { name: body.name.trim(), remark: body.remark ?? '', browserAccountId: body.browserAccountId ?? null });
  changed(connection, ctx.data, 'connection.updated');
  return { json: view(ctx.data, connection) };
}

function startAuthorization(ctx) {
  const { principal, connection, refused } = caller(ctx, true);
  if (refused) return refused;
  const provider = providerOf(ctx.data, connection.providerKey);
  if (!provider?.configured) return refuse(409, provider?.message || '平台尚未配置');
  if (connection.revocationPending) return refuse(409, '正在撤销平台授权，请稍后再试');
  const session = {
    id: crypto.randomUUID(),
    connectionId: connection.id,
    organizationId: principal.organization.id,
    status: 'pending',
    error: '',
    createdAt: stamp(ctx.data),
  };
  session.authorizationUrl = authorizationUrl(connection.providerKey, provider, session.id);
  sessions(ctx.data).push(session);
  addEvent(ctx.data, connection.id, 'authorization.started');
  return { status: 201, json: sessionView(session) };
}

function sync(ctx) {
  const { connection, refused } = caller(ctx, true);
  if (refused) return refused;
  if (connection.status !== 'connected') return refuse(409, '连接未处于已连接状态，无法同步资产');
  if (!providerOf(ctx.data, connection.providerKey)?.configured) return refuse(409, '平台尚未配置');
  connection.lastSyncedAt = stamp(ctx.data);
  changed(connection, ctx.data, 'assets.synced');
  return { status: 204 };
}

function disconnect(ctx) {
  const { connection, refused } = caller(ctx, true);
  if (refused) return refused;
  const stale = staleRevision(readBody(ctx), connection);
  if (stale) return stale;
  if (!connection.externalSubjectId || connection.status === 'disconnected') return refuse(409, '该连接无需断开');
  connection.status = 'disconnected';
  connection.revocationPending = true;
  changed(connection, ctx.data, 'connection.disconnected');
  return { status: 204 };
}

function removeConnection(ctx) {
  const { connection, refused } = caller(ctx, true);
  if (refused) return refused;
  const stale = staleRevision(readBody(ctx), connection);
  if (stale) return stale;
  if (connection.externalSubjectId || !['pending_authorization', 'disconnected'].includes(connection.status)) {
    return refuse(409, '只能删除未授权的连接');
  }
  const { data } = ctx;
  data.platformConnections = data.platformConnections.filter((c) => c !== connection);
  data.platformSessions = sessions(data).filter((s) => s.connectionId !== connection.id);
  delete data.platformAssets?.[connection.id];
  delete data.platformEvents?.[connection.id];
  return { status: 204 };
}

// The platform's answer to the user's consent on its authorization page.
function platformDecision(ctx) {
  const { data } = ctx;
  const session = sessions(data).find((s) => s.id === ctx.params.state);
  if (!session) return refuse(404, 'unknown state');
  settle(data, session);
  if (session.status !== 'pending') return refuse(409, `session is ${session.status}`);
  const body = readBody(ctx) ?? {};
  if (body.decision === 'deny') {
    session.status = 'failed';
    session.error = typeof body.error === 'string' && body.error ? body.error : '平台拒绝了授权';
    return { json: sessionView(session) };
  }
  const subject = body.subject ?? {};
  if (body.decision !== 'approve' || typeof subject.id !== 'string' || !subject.id) return refuse(400, 'decision needs subject.id');
  session.grant = {
    scopes: Array.isArray(body.scopes) ? body.scopes : [],
    subject: { id: subject.id, name: typeof subject.name === 'string' ? subject.name : subject.id },
    assets: body.assets,
  };
  session.status = 'processing';
  session.approvedAt = now(data);
  settle(data, session);
  return { json: sessionView(session) };
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/platform-providers',
    handle(ctx) {
      const { refused } = authenticate(ctx);
      return refused ?? { json: { items: providers(ctx.data) } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/platform-connections',
    handle(ctx) {
      const { principal, refused } = caller(ctx, false);
      if (refused) return refused;
      const limit = integer(ctx.query.get('limit'), 24);
      const offset = integer(ctx.query.get('offset'), 0);
      if (limit === null || limit < 1 || limit > PAGE_LIMIT || offset === null) return refuse(400, '分页参数无效');
      const all = connectionsOf(ctx.data, principal.organization.id);
      return { json: { items: all.slice(offset, offset + limit).map((c) => view(ctx.data, c)), total: all.length } };
    },
  },
  { method: 'POST', path: '/api/v1/platform-connections', handle: create },
  {
    method: 'GET',
    path: '/api/v1/platform-connections/:connectionId',
    handle(ctx) {
      const { connection, refused } = caller(ctx, false);
      return refused ?? { json: view(ctx.data, connection) };
    },
  },
  { method: 'PATCH', path: '/api/v1/platform-connections/:connectionId', handle: change },
  { method: 'DELETE', path: '/api/v1/platform-connections/:connectionId', handle: removeConnection },
  { method: 'POST', path: '/api/v1/platform-connections/:connectionId/authorization-sessions', handle: startAuthorization },
  { method: 'POST', path: '/api/v1/platform-connections/:connectionId/sync', handle: sync },
  { method: 'POST', path: '/api/v1/platform-connections/:connectionId/disconnect', handle: disconnect },
  {
    method: 'GET',
    path: '/api/v1/platform-connections/:connectionId/assets',
    handle(ctx) {
      const { connection, refused } = caller(ctx, false);
      return refused ?? { json: { items: ctx.data.platformAssets?.[connection.id] ?? [] } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/platform-connections/:connectionId/events',
    handle(ctx) {
      const { connection, refused } = caller(ctx, false);
      if (refused) return refused;
      const events = [...(ctx.data.platformEvents?.[connection.id] ?? [])].reverse().slice(0, EVENT_LIMIT);
      return { json: { items: events } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/platform-authorization-sessions/:sessionId',
    handle(ctx) {
      const { principal, refused } = caller(ctx, false);
      if (refused) return refused;
      const session = sessionOf(ctx, principal);
      return session ? { json: sessionView(session) } : refuse(404, '授权会话不存在');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/platform-authorization-sessions/:sessionId/cancel',
    handle(ctx) {
      const { principal, refused } = caller(ctx, true);
      if (refused) return refused;
      const session = sessionOf(ctx, principal);
      if (!session) return refuse(404, '授权会话不存在');
      if (session.status === 'processing') return refuse(409, '平台正在完成授权，暂时不能取消');
      if (session.status !== 'pending') return refuse(409, '授权会话已结束');
      session.status = 'cancelled';
      return { status: 204 };
    },
  },
  { method: 'POST', path: '/__platform/authorizations/:state', handle: platformDecision },
  {
    method: 'POST',
    path: '/__platform/revocations/:connectionId',
    handle(ctx) {
      const connection = (ctx.data.platformConnections ?? []).find((c) => c.id === ctx.params.connectionId);
      if (!connection) return refuse(404, 'unknown connection');
      connection.revocationPending = false;
      return { status: 204 };
    },
  },
];
