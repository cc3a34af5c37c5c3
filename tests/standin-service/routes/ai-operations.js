'use strict';
// The media library's AI image operations (see ai-store.js for the state).
// A submission is idempotent by its "idempotencyKey" within the organisation:
// the same key again answers the operation it made. Lists filter by "source"
// (the request's metadata.source), newest first, 50 a page. Only a "queued"
// operation can be cancelled.
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { writer } = require('./writer');
const media = require('./media-store');
const ai = require('./ai-store');

const PAGE = 50;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function operations(data) {
  data.aiOperations ??= [];
  return data.aiOperations;
}

function answerOf(record) {
  const { organizationId, userId, idempotencyKey, request, source, images, ...fields } = record;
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

function findOperation(ctx, organizationId) {
  const record = operations(ctx.data).find((o) => o.id === ctx.params.operationId && o.organizationId === organizationId);
  if (record) ai.settleOperation(ctx.data, media.originOf(ctx), record);
  return record ?? null;
}

// The refusal of a submission, or null.
function requestRefusal(data, body, organizationId) {
  const model = ai.findModel(data, body.modelId, 'image');
  if (!model) return refuse(422, '模型不可用');
  const prompt = typeof body.prompt === 'string' ? body.prompt.trim() : '';
  if (!prompt || prompt.length > 6000) return refuse(422, '请填写 1 到 6000 字的描述');
  const maxImages = model.config?.maxImages ?? 1;
  if (!Number.isInteger(body.images) || body.images < 1 || body.images > maxImages) return refuse(422, `生成张数需为 1 到 ${maxImages}`);
  if (body.inputImage !== undefined) {
    const source = media.findMedia(data, body.inputImage?.mediaId ?? '', organizationId);
    if (!source || source.kind !== 'image') return refuse(422, '原图不存在');
  }
  return null;
}

module.exports = [
  {
    method: 'POST', path: '/api/v1/ai/operations',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const body = readBody(ctx);
      if (!body) return refuse(400, '请求格式无效');
      if (typeof body.idempotencyKey !== 'string' || !UUID.test(body.idempotencyKey)) return refuse(400, '幂等键无效');
      const organizationId = principal.organization.id;
      const earlier = operations(ctx.data).find((o) => o.organizationId === organizationId && o.idempotencyKey === body.idempotencyKey);
      if (earlier) return { json: answerOf(earlier) };
      const refusal = requestRefusal(ctx.data, body, organizationId);
      if (refusal) return refusal;
      const model = ai.findModel(ctx.data, body.modelId, 'image');
      const record = {
        id: crypto.randomUUID(), organizationId, userId: principal.user.id, idempotencyKey: body.idempotencyKey,
        request: body, source: String(body.metadata?.source ?? ''), images: body.images,
        state: 'queued', modelId: model.id, modelName: model.name, createdAt: new Date().toISOString(), errorCode: null, result: null,
      };
      operations(ctx.data).unshift(record);
      return { status: 201, json: answerOf(record) };
    },
  },
  {
    method: 'GET', path: '/api/v1/ai/operations',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const offset = Number(ctx.query.get('offset') ?? '0');
      if (!Number.isInteger(offset) || offset < 0) return refuse(400, '分页参数无效');
      const source = ctx.query.get('source') ?? '';
      const origin = media.originOf(ctx);
      const matching = operations(ctx.data).filter((o) => o.organizationId === principal.organization.id
        && (source === '' || o.source === source));
      const page = matching.slice(offset, offset + PAGE);
      page.forEach((record) => ai.settleOperation(ctx.data, origin, record));
      return { json: { items: page.map(answerOf), total: matching.length } };
    },
  },
  {
    method: 'GET', path: '/api/v1/ai/operations/:operationId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const record = findOperation(ctx, principal.organization.id);
      return record ? { json: answerOf(record) } : refuse(404, '任务不存在');
    },
  },
  {
    method: 'POST', path: '/api/v1/ai/operations/:operationId/cancel',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const record = findOperation(ctx, principal.organization.id);
      if (!record) return refuse(404, '任务不存在');
      if (record.state !== 'queued') return refuse(409, '只能取消排队中的任务');
      record.state = 'cancelled';
      return { json: answerOf(record) };
    },
  },
];
