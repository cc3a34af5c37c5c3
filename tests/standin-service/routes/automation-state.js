'use strict';
// State of the automation routes, kept in the shared route data:
//   data.automation = {scripts: [Script], tasks: [Task], runs: [Run],
//     nodes: {runId: [NodeRunRecord]}, contents: [saved content]}
// Script: {id, organizationId, name, platform, description, scope, requestId?,
//   versions: [{version, name, platform, graph, updatedAt}]}
// Screenshot bytes live on a non-enumerable member, so GET /__standin/data
// never carries them.
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { tables } = require('../directory');
const { accessOf } = require('../account-access');

function automation(data) {
  data.automation ??= { scripts: [], tasks: [], runs: [], nodes: {}, contents: [] };
  return data.automation;
}

// runId -> commandId -> {bytes, sha256, mimeType}
function screenshots(data) {
  if (!Object.prototype.hasOwnProperty.call(data, 'automationScreenshots')) {
    Object.defineProperty(data, 'automationScreenshots', { value: new Map(), enumerable: false, writable: true });
  }
  return data.automationScreenshots;
}

const now = () => new Date().toISOString();
const newId = () => crypto.randomUUID();
const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

// A signed-in member who may operate (auditors only read): {principal} or {refused}.
function operator(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (principal.role === 'auditor') return { refused: refuse(403, '没有操作权限') };
  return { principal };
}

// The caller's account and their access to it, or {refused}.
function operableAccount(ctx, principal, accountId) {
  const account = tables(ctx.data).accounts.find((entry) => entry.id === accountId && entry.organizationId === principal.organization.id);
  const accessRole = account ? accessOf(account, principal) : 'none';
  if (accessRole === 'none') return { refused: refuse(404, '账号不存在') };
  if (accessRole === 'viewer') return { refused: refuse(403, '没有此账号的操作权限') };
  return { account };
}

// A script the caller's organisation sees (its own and public ones).
function visibleScript(ctx, principal, id) {
  return (
    automation(ctx.data).scripts.find(
      (script) => script.id === id && (script.scope === 'public' || script.organizationId === principal.organization.id),
    ) ?? null
  );
}

// A script version (the newest for 0 or none), or null.
function scriptVersion(script, version) {
  if (!version) return script.versions[script.versions.length - 1];
  return script.versions.find((entry) => entry.version === version) ?? null;
}

// The script as the service answers it, at one version.
function scriptView(script, version = scriptVersion(script, 0)) {
  const latest = scriptVersion(script, 0);
  return {
    id: script.id,
    name: version.name,
    platform: version.platform,
    description: script.description ?? '',
    publisher: script.publisher ?? '',
    scope: script.scope,
    version: version.version,
    sourceVersion: script.sourceVersion ?? null,
    updatedAt: latest.updatedAt,
    graph: version.graph,
    sourceScriptId: script.sourceScriptId ?? null,
    originScriptId: script.originScriptId ?? null,
    originVersion: script.originVersion ?? null,
    isPublicPublished: script.isPublicPublished === true,
  };
}

function findRun(ctx, principal, id) {
  return automation(ctx.data).runs.find((run) => run.id === id && run.organizationId === principal.organization.id) ?? null;
}

// The run as the service answers it (without its bookkeeping members).
function runView(run) {
  const { organizationId, requestId, requestKey, boundLease, direct, ...view } = run;
  return view;
}

const sameLease = (a, b) =>
  isObject(a) && isObject(b) && a.leaseId === b.leaseId && a.sessionId === b.sessionId && a.fencingToken === b.fencingToken;

// Binds the run to the first lease it is written with; the refusal of any other, or null.
function leaseRefusal(run, lease) {
  if (!isObject(lease) || typeof lease.leaseId !== 'string' || typeof lease.sessionId !== 'string') {
    return refuse(400, '缺少租约');
  }
  if (run.boundLease === null) {
    run.boundLease = { leaseId: lease.leaseId, sessionId: lease.sessionId, deviceId: lease.deviceId, fencingToken: lease.fencingToken };
    return null;
  }
  return sameLease(run.boundLease, lease) ? null : refuse(409, '租约与执行实例不一致');
}

// Items newest first, paged by an offset cursor.
function cursorPage(items, query) {
  const limit = Number(query.get('limit') ?? '20');
  const offset = query.get('cursor') ? Number(Buffer.from(query.get('cursor'), 'base64url').toString()) : 0;
  if (!Number.isInteger(limit) || limit < 1 || limit > 100 || !Number.isInteger(offset) || offset < 0) {
    return refuse(400, '分页参数无效');
  }
  const page = { items: items.slice(offset, offset + limit).map(runView) };
  if (offset + limit < items.length) page.nextCursor = Buffer.from(String(offset + limit)).toString('base64url');
  return { json: page };
}

module.exports = {
  automation,
  screenshots,
  now,
  newId,
  isObject,
  operator,
  operableAccount,
  visibleScript,
  scriptVersion,
  scriptView,
  findRun,
  runView,
  leaseRefusal,
  cursorPage,
};
