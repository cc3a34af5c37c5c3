'use strict';
// The organisation's audit events: what the account and lease routes record,
// read back by target with cursor paging. Readers need the audit right
// (owner, admin, auditor).
//
//   data.auditEvents: [{id, organizationId, occurredAt, action, actorName?,
//                       actorEmail?, targetType, targetId, targetName,
//                       result}], oldest first
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const { now } = require('../directory');

const AUDIT_ROLES = ['owner', 'admin', 'auditor'];

// Records one event done by `principal` (null for the system).
function recordAudit(data, principal, organizationId, action, target, result = 'success') {
  data.auditEvents ??= [];
  data.auditEvents.push({
    id: crypto.randomUUID(),
    organizationId,
    occurredAt: new Date(now(data)).toISOString(),
    action,
    ...(principal ? { actorName: principal.user.displayName, actorEmail: principal.user.email } : {}),
    targetType: target.type,
    targetId: target.id,
    targetName: target.name,
    result,
  });
}

const cursorOf = (offset) => Buffer.from(`audit:${offset}`).toString('base64url');
function offsetOf(cursor) {
  const match = /^audit:(\d+)$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  return match ? Number(match[1]) : null;
}

const routes = [
  {
    method: 'GET', path: '/api/v1/audit-events',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      if (!AUDIT_ROLES.includes(principal.role)) return refuse(403, '当前角色无权查看组织操作日志');
      const limit = Number(ctx.query.get('limit') ?? 20);
      if (!Number.isInteger(limit) || limit < 1 || limit > 100) return refuse(400, '分页参数无效');
      const cursor = ctx.query.get('cursor');
      const offset = cursor ? offsetOf(cursor) : 0;
      if (offset === null) return refuse(400, '分页游标无效');
      const targetType = ctx.query.get('targetType');
      const targetId = ctx.query.get('targetId');
      const matching = (ctx.data.auditEvents ?? [])
        .filter((event) => event.organizationId === principal.organization.id)
        .filter((event) => (!targetType || event.targetType === targetType) && (!targetId || event.targetId === targetId))
        .slice()
        .reverse()
        .map(({ organizationId, ...event }) => ({ ...event, targetExists: true, targetArchived: false }));
      const answer = { items: matching.slice(offset, offset + limit), nextCursor: null };
      if (offset + limit < matching.length) answer.nextCursor = cursorOf(offset + limit);
      return { json: answer };
    },
  },
];

module.exports = routes;
module.exports.recordAudit = recordAudit;
