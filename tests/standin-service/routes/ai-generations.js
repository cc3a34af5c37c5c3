'use strict';
// The content editor's AI generations (see ai-store.js for the state).
// A submission is idempotent by its "id": the same id again answers the
// generation it made. History lists one content's generations (a new
// content's: the caller's own without a content), newest first, 30 a page.
// Only a "queued" generation can be cancelled. Importing a result picture
// adds it to the library as a new item, each time it is asked.
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { writer } = require('./writer');
const ai = require('./ai-store');

const PAGE = 30;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const TEXT_LIMITS = { language: 50, tone: 100, length: 100 };

function answerOf(record) {
  const { organizationId, userId, ...fields } = record;
  return fields;
}

const generations = ai.jobs({
  list: 'contentAiGenerations',
  settle: ai.settleGeneration,
  answerOf,
  missing: '生成记录不存在',
  notQueued: '只能取消排队中的生成',
});

// The refusal of a submission, or null.
function requestRefusal(data, body) {
  if (typeof body.id !== 'string' || !UUID.test(body.id)) return refuse(400, '请求编号无效');
  if (!['write', 'image'].includes(body.mode)) return refuse(422, '生成方式无效');
  if (!ai.findModel(data, body.modelId, body.mode === 'write' ? 'text' : 'image')) return refuse(422, '模型不可用');
  const instruction = typeof body.instruction === 'string' ? body.instruction : '';
  if (!instruction.trim() || instruction.length > 6000) return refuse(422, '请填写 1 到 6000 字的要求');
  for (const [field, limit] of Object.entries(TEXT_LIMITS)) {
    if (body[field] !== undefined && (typeof body[field] !== 'string' || body[field].length > limit)) {
      return refuse(422, `${field} 过长`);
    }
  }
  if (typeof body.sessionId !== 'string' || !UUID.test(body.sessionId)) return refuse(422, '会话编号无效');
  return null;
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/ai/models',
    handle(ctx) {
      const { refused } = authenticate(ctx);
      return refused ?? { json: { items: ai.models(ctx.data) } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/content-ai/generations',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const earlier = generations.records(ctx.data).find((g) => g.id === body.id);
      if (earlier) {
        return earlier.organizationId === principal.organization.id ? { json: answerOf(earlier) } : refuse(409, '请求编号已被使用');
      }
      const refusal = requestRefusal(ctx.data, body);
      if (refusal) return refusal;
      const model = ai.findModel(ctx.data, body.modelId, body.mode === 'write' ? 'text' : 'image');
      const record = {
        id: body.id,
        organizationId: principal.organization.id,
        userId: principal.user.id,
        sessionId: body.sessionId,
        contentId: typeof body.contentId === 'string' ? body.contentId : '',
        state: 'queued',
        mode: body.mode,
        input: body,
        draft: null,
        operation: null,
        instruction: body.instruction,
        modelId: model.id,
        modelName: model.name,
        createdAt: new Date().toISOString(),
      };
      generations.records(ctx.data).unshift(record);
      return { status: 201, json: answerOf(record) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/content-ai/generations',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const contentId = ctx.query.get('contentId') ?? '';
      const matching = generations
        .records(ctx.data)
        .filter(
          (g) =>
            g.organizationId === principal.organization.id &&
            g.contentId === contentId &&
            (contentId !== '' || g.userId === principal.user.id),
        );
      const page = ai.listPage(ctx, matching, PAGE, ai.settleGeneration);
      return page ? { json: { items: page.map(answerOf), total: matching.length } } : refuse(400, '分页参数无效');
    },
  },
  ...generations.routes('/api/v1/content-ai/generations'),
  {
    method: 'POST',
    path: '/api/v1/content-ai/generations/:jobId/images/:imageId/import',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const record = generations.find(ctx, principal.organization.id);
      if (!record) return refuse(404, '生成记录不存在');
      const index = Number(ctx.params.imageId);
      const images = record.operation?.result?.images ?? [];
      if (record.state !== 'succeeded' || !Number.isInteger(index) || index < 0 || index >= images.length) {
        return refuse(404, '图片不存在');
      }
      const bytes = ai.generationPictures(ctx.data).get(`${record.id}/${index}`) ?? ai.picture(index + 1);
      const item = ai.addToLibrary(ctx.data, principal.organization.id, `AI-${record.id.slice(0, 8)}-${index + 1}.png`, bytes);
      return { status: 201, json: item };
    },
  },
  {
    // Result pictures; the record hands out these addresses, so no bearer token.
    method: 'GET',
    path: '/storage/ai-images/:generationId/:index',
    handle(ctx) {
      const bytes = ai.generationPictures(ctx.data).get(`${ctx.params.generationId}/${ctx.params.index}`);
      if (!bytes) return refuse(404, '文件不存在');
      return { headers: { 'content-type': 'image/png', 'cache-control': 'no-store' }, bodyBase64: bytes.toString('base64') };
    },
  },
];
