'use strict';
// Recordings of browser actions, uploaded by the desktop program and kept per
// organisation: PUT stores the whole record by its "id" (a second PUT
// replaces it) and answers it with "updatedAt"; GET pages them by "offset",
// newest update first, optionally for one account; DELETE removes one.
//   data.automationRecordings = [{organizationId, id, accountId, name,
//     platform, state, events, graph, updatedAt}]
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { tables } = require('../directory');
const { accessOf } = require('../account-access');
const { isObject, now, operator } = require('./automation-state');

const PAGE_SIZE = 20;
const NAME_LIMIT = 120;

function recordings(data) {
  data.automationRecordings ??= [];
  return data.automationRecordings;
}

const isText = (value) => typeof value === 'string' && value.trim() !== '';

// The record as the service answers it.
function view(record) {
  const { organizationId, ...shown } = record;
  return shown;
}

// Whether the caller reaches the recording's account at all.
function reachable(ctx, principal, accountId) {
  const account = tables(ctx.data).accounts.find((entry) => entry.id === accountId && entry.organizationId === principal.organization.id);
  return account ? accessOf(account, principal) : 'none';
}

// The refusal of a recording body, or null.
function bodyRefusal(body) {
  if (!isText(body.id)) return refuse(400, '缺少录制编号');
  if (!isText(body.accountId)) return refuse(400, '缺少账号');
  if (!isText(body.name) || [...body.name].length > NAME_LIMIT) return refuse(400, '录制名称无效');
  if (typeof body.platform !== 'string') return refuse(400, '缺少平台');
  if (typeof body.state !== 'string') return refuse(400, '缺少录制状态');
  if (!Array.isArray(body.events)) return refuse(400, '录制事件无效');
  if (body.graph !== undefined && !isObject(body.graph)) return refuse(400, '流程图无效');
  return null;
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/automation/recordings',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const offsetText = ctx.query.get('offset') ?? '0';
      const offset = /^\d+$/.test(offsetText) ? Number(offsetText) : NaN;
      if (!Number.isSafeInteger(offset)) return refuse(400, '分页参数无效');
      const accountId = ctx.query.get('accountId');
      const matching = recordings(ctx.data)
        .filter((record) => record.organizationId === principal.organization.id)
        .filter((record) => !accountId || record.accountId === accountId)
        .filter((record) => reachable(ctx, principal, record.accountId) !== 'none')
        .sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
      const items = matching.slice(offset, offset + PAGE_SIZE).map(view);
      const hasMore = offset + PAGE_SIZE < matching.length;
      return { json: hasMore ? { items, hasMore, nextOffset: offset + PAGE_SIZE } : { items, hasMore } };
    },
  },
  {
    method: 'PUT',
    path: '/api/v1/automation/recordings',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const problem = bodyRefusal(body);
      if (problem) return problem;
      const access = reachable(ctx, principal, body.accountId);
      if (access === 'none') return refuse(404, '账号不存在');
      if (access !== 'operator') return refuse(403, '没有此账号的操作权限');
      const list = recordings(ctx.data);
      const index = list.findIndex((record) => record.id === body.id);
      if (index >= 0 && list[index].organizationId !== principal.organization.id) return refuse(409, '录制编号已被占用');
      const record = {
        organizationId: principal.organization.id,
        id: body.id,
        accountId: body.accountId,
        name: body.name.trim(),
        platform: body.platform,
        state: body.state,
        events: body.events,
        graph: body.graph ?? null,
        updatedAt: now(),
      };
      if (index >= 0) list[index] = record;
      else list.push(record);
      return { json: view(record) };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/automation/recordings/:recordingId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const list = recordings(ctx.data);
      const index = list.findIndex((record) => record.id === ctx.params.recordingId && record.organizationId === principal.organization.id);
      if (index < 0 || reachable(ctx, principal, list[index].accountId) === 'none') return refuse(404, '录制记录不存在');
      if (reachable(ctx, principal, list[index].accountId) !== 'operator') return refuse(403, '没有此账号的操作权限');
      list.splice(index, 1);
      return { status: 204 };
    },
  },
];
