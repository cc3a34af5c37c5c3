'use strict';
// The media library's AI image operations (see ai-store.js for the state).
// A submission is idempotent by its "idempotencyKey" within the organisation:
// the same key again answers the operation it made. Lists filter by "source"
// (the request's metadata.source), newest first, 50 a page. Only a "queued"
// operation can be cancelled.
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { writer } = require('./writer');
const media = require('./media-store');
const ai = require('./ai-store');

const PAGE = 50;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function answerOf(record) {
  const { organizationId, userId, idempotencyKey, request, source, images, ...fields } = record;
  return fields;
}

const operations = ai.jobs({
  list: 'aiOperations',
  settle: ai.settleOperation,
  answerOf,
  missing: '任务不存在',
  notQueued: '只能取消排队中的任务',
});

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
    method: 'POST',
    path: '/api/v1/ai/operations',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      if (typeof body.idempotencyKey !== 'string' || !UUID.test(body.idempotencyKey)) return refuse(400, '幂等键无效');
      const organizationId = principal.organization.id;
      const earlier = operations
        .records(ctx.data)
        .find((o) => o.organizationId === organizationId && o.idempotencyKey === body.idempotencyKey);
      if (earlier) return { json: answerOf(earlier) };
      const refusal = requestRefusal(ctx.data, body, organizationId);
      if (refusal) return refusal;
      const model = ai.findModel(ctx.data, body.modelId, 'image');
      const record = {
        id: crypto.randomUUID(),
        organizationId,
        userId: principal.user.id,
        idempotencyKey: body.idempotencyKey,
        request: body,
        source: String(body.metadata?.source ?? ''),
        images: body.images,
        state: 'queued',
        modelId: model.id,
        modelName: model.name,
        createdAt: new Date().toISOString(),
        errorCode: null,
        result: null,
      };
      operations.records(ctx.data).unshift(record);
      return { status: 201, json: answerOf(record) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/ai/operations',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const source = ctx.query.get('source') ?? '';
      const matching = operations
        .records(ctx.data)
        .filter((o) => o.organizationId === principal.organization.id && (source === '' || o.source === source));
      const page = ai.listPage(ctx, matching, PAGE, ai.settleOperation);
      return page ? { json: { items: page.map(answerOf), total: matching.length } } : refuse(400, '分页参数无效');
    },
  },
  ...operations.routes('/api/v1/ai/operations'),
];
