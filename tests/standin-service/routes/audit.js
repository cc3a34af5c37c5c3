'use strict';
// The audit log: the events of the caller's organisation, newest first, with
// cursor paging and filters, and the actors that appear in them. Owners,
// admins and auditors only.
const { refuse, authenticate } = require('./bearer');
const { events, view } = require('../audit-log');

const READERS = ['owner', 'admin', 'auditor'];
const DEFAULT_LIMIT = 30;
const MAX_LIMIT = 100;

function reader(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!READERS.includes(principal.role)) return { refused: refuse(403, '没有查看操作记录的权限') };
  return { principal };
}

const encodeCursor = (offset) => Buffer.from(`audit:${offset}`).toString('base64url');

function decodeCursor(cursor) {
  const match = /^audit:(\d+)$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  return match ? Number(match[1]) : null;
}

// A time parameter: absent (null), a time in ms, or NaN when it does not parse.
function timeParameter(query, name) {
  const text = query.get(name);
  if (text === null || text === '') return null;
  return /^\d{4}-\d{2}-\d{2}T/.test(text) ? Date.parse(text) : NaN;
}

// Newest first; events of the same moment keep their recording order reversed.
function newestFirst(list) {
  return list
    .map((event, index) => ({ event, index }))
    .sort((a, b) => Date.parse(b.event.occurredAt) - Date.parse(a.event.occurredAt) || b.index - a.index)
    .map(({ event }) => event);
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/audit-events',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const limit = Number(ctx.query.get('limit') ?? DEFAULT_LIMIT);
      if (!Number.isInteger(limit) || limit < 1 || limit > MAX_LIMIT) return refuse(422, '分页参数无效');
      const cursor = ctx.query.get('cursor');
      const offset = cursor ? decodeCursor(cursor) : 0;
      if (offset === null) return refuse(422, '分页游标无效');
      const from = timeParameter(ctx.query, 'from');
      const to = timeParameter(ctx.query, 'to');
      if (Number.isNaN(from) || Number.isNaN(to)) return refuse(422, '时间格式无效');
      const actions = ctx.query.getAll('action').filter(Boolean);
      const actorId = ctx.query.get('actorId');
      const targetType = ctx.query.get('targetType');
      const targetId = ctx.query.get('targetId');
      const matching = newestFirst(
        events(ctx.data).filter((event) => {
          const at = Date.parse(event.occurredAt);
          return (
            event.organizationId === principal.organization.id &&
            (actions.length === 0 || actions.includes(event.action)) &&
            (!actorId || event.actorId === actorId) &&
            (!targetType || event.targetType === targetType) &&
            (!targetId || event.targetId === targetId) &&
            (from === null || at >= from) &&
            (to === null || at < to)
          );
        }),
      );
      const answer = { items: matching.slice(offset, offset + limit).map((event) => view(ctx.data, event)) };
      if (offset + limit < matching.length) answer.nextCursor = encodeCursor(offset + limit);
      return { json: answer };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/audit-events/filters',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const actors = new Map();
      for (const event of events(ctx.data)) {
        if (event.organizationId !== principal.organization.id || !event.actorId || actors.has(event.actorId)) continue;
        actors.set(event.actorId, { id: event.actorId, name: event.actorName ?? '', email: event.actorEmail ?? '' });
      }
      return { json: { actors: [...actors.values()] } };
    },
  },
];
