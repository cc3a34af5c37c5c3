'use strict';
// Publications of contents to platform accounts. State lives in ctx.data:
//   data.platformConnections, data.platformAssets: the platform connections
//     and their assets (routes/platform-connections.js)
//   data.publicationPreviews: {assetId: creator information}
//   data.publications: [{id, contentId, organizationId, submitterId, idempotencyKey,
//     providerKey, targetName, contentRevision, mediaType, createdAt, status,
//     errorMessage, syncError, metrics, publicPostId, publishId, retrySafe, options}]
//   data.publicationDropNext: true makes the next submission create its
//     publication and then lose the answer: the status line and headers go
//     out with the body's first byte, then the connection closes. (A
//     connection closed before any byte is resent by the browser on its own,
//     and that answer arrives.)
// Tests set a publication's state by merging data.publications through the
// control API. Submissions and record actions need an owner or admin (403).
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');

const PAGE = 20;

function publications(data) {
  data.publications ??= [];
  return data.publications;
}

function connections(data, organizationId) {
  return (data.platformConnections ?? []).filter((c) => !c.organizationId || c.organizationId === organizationId);
}

function findContent(data, contentId, organizationId) {
  return (data.contents ?? []).find((c) => c.id === contentId && c.organizationId === organizationId) ?? null;
}

function answerOf(record) {
  const { organizationId, submitterId, idempotencyKey, options, ...fields } = record;
  return fields;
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

// {principal, content} or {refused: answer}.
function contentOf(ctx, manage) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (manage && !['owner', 'admin'].includes(principal.role)) return { refused: refuse(403, '没有发布权限') };
  const content = findContent(ctx.data, ctx.params.contentId, principal.organization.id);
  return content ? { principal, content } : { refused: refuse(404, '内容不存在') };
}

// The connection and its first active asset named by a request, or {refused}.
function targetOf(ctx, principal, body) {
  const connection = connections(ctx.data, principal.organization.id).find((c) => c.id === body.connectionId);
  if (!connection) return { refused: refuse(404, '平台连接不存在') };
  if (connection.status !== 'connected') return { refused: refuse(422, '平台连接不可用，请重新授权') };
  const asset = (ctx.data.platformAssets?.[connection.id] ?? []).find((a) => a.id === body.assetId);
  if (!asset) return { refused: refuse(404, '发布身份不存在') };
  if (asset.accessState !== 'active') return { refused: refuse(422, '发布身份不可用') };
  return { connection, asset };
}

function submit(ctx) {
  const { principal, content, refused } = contentOf(ctx, true);
  if (refused) return refused;
  const body = readBody(ctx);
  if (!body || typeof body.idempotencyKey !== 'string' || body.idempotencyKey === '' || body.confirmed !== true) {
    return refuse(400, '发布请求无效');
  }
  const all = publications(ctx.data);
  const earlier = all.find((p) => p.organizationId === principal.organization.id && p.idempotencyKey === body.idempotencyKey);
  const lost = ctx.data.publicationDropNext === true ? { dropAfterBytes: 1 } : {};
  ctx.data.publicationDropNext = false;
  if (earlier) return { status: 200, json: answerOf(earlier), ...lost };
  if (body.expectedRevision !== content.revision) return refuse(409, '内容已更新，请刷新后重新发布');
  const target = targetOf(ctx, principal, body);
  if (target.refused) return target.refused;
  const options = body.options && typeof body.options === 'object' ? body.options : {};
  const record = {
    id: crypto.randomUUID(),
    contentId: content.id,
    organizationId: principal.organization.id,
    submitterId: principal.user.id,
    idempotencyKey: body.idempotencyKey,
    providerKey: body.providerKey === 'instagram' ? 'instagram' : 'tiktok',
    targetName: target.connection.subjectName || target.connection.name || target.connection.id,
    contentRevision: content.revision,
    mediaType: typeof options.mediaType === 'string' ? options.mediaType : 'video',
    createdAt: new Date().toISOString(),
    status: 'queued',
    errorMessage: null,
    syncError: null,
    metrics: null,
    publicPostId: null,
    publishId: null,
    retrySafe: false,
    options,
  };
  all.unshift(record);
  return { status: 201, json: answerOf(record), ...lost };
}

function recordAction(ctx) {
  const { principal, content, refused } = contentOf(ctx, true);
  if (refused) return refused;
  const record = publications(ctx.data).find((p) => p.id === ctx.params.publicationId && p.contentId === content.id);
  if (!record) return refuse(404, '发布记录不存在');
  const body = readBody(ctx) ?? {};
  switch (ctx.params.action) {
    case 'refresh':
      if (!record.publishId) return refuse(409, '平台尚未返回提交编号');
      return { status: 200, json: answerOf(record) };
    case 'cancel':
      if (record.status !== 'queued') return refuse(409, '只能取消等待执行的任务');
      record.status = 'cancelled';
      return { status: 200, json: answerOf(record) };
    case 'retry':
      if (body.confirmed !== true) return refuse(400, '请确认重试');
      if (record.submitterId !== principal.user.id) return refuse(403, '仅原提交人可以重试');
      if (!record.retrySafe || !['failed', 'needs_reauthorization'].includes(record.status)) {
        return refuse(409, '该任务不能安全重试');
      }
      record.status = 'queued';
      record.retrySafe = false;
      record.errorMessage = null;
      return { status: 200, json: answerOf(record) };
    default:
      return refuse(404, '未知操作');
  }
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/contents/:contentId/publications',
    handle(ctx) {
      const { content, refused } = contentOf(ctx, false);
      if (refused) return refused;
      const limit = integer(ctx.query.get('limit'), PAGE);
      const offset = integer(ctx.query.get('offset'), 0);
      if (limit === null || limit < 1 || limit > 100 || offset === null) return refuse(400, '分页参数无效');
      const mine = publications(ctx.data).filter((p) => p.contentId === content.id);
      return { status: 200, json: { items: mine.slice(offset, offset + limit).map(answerOf), total: mine.length } };
    },
  },
  { method: 'POST', path: '/api/v1/contents/:contentId/publications', handle: submit },
  { method: 'POST', path: '/api/v1/contents/:contentId/publications/:publicationId/:action', handle: recordAction },
  {
    method: 'POST',
    path: '/api/v1/contents/:contentId/publication-preview',
    handle(ctx) {
      const { principal, refused } = contentOf(ctx, true);
      if (refused) return refused;
      const body = readBody(ctx) ?? {};
      const target = targetOf(ctx, principal, body);
      if (target.refused) return target.refused;
      const info = ctx.data.publicationPreviews?.[target.asset.id];
      return info ? { status: 200, json: info } : refuse(404, '未读取到账号设置');
    },
  },
];
