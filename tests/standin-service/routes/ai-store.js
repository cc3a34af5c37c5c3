'use strict';
// What the AI routes share: the models, the pictures the "models" make, and
// how a finished job gets its results. State lives in ctx.data:
//   data.aiModels: [{id, name, capability: "text" | "image", config: {sizes,
//     qualities, maxImages}}] (default: one text and one image model)
//   data.contentAiGenerations: [generation records of the writing panel]
//   data.aiOperations: [image operation records of the image studio]
// A test moves a job on by merging its record back through the control API
// (state, and optionally "draft", "operation" or "result"); with
// data.aiSettleAfterMs set (the demo), a queued or running job succeeds by
// itself once it is that old. A job found
// "succeeded" without results gets them when next read: a text for "write",
// pictures for "image" and for operations; an operation's pictures are added
// to the media library ("sourceType" "ai_generation") at that moment.
const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { authenticate, refuse } = require('./bearer');
const { writer } = require('./writer');
const media = require('./media-store');

const DEFAULT_MODELS = [
  { id: '7d3f6a20-5c1e-4b8a-9e0f-1a2b3c4d5e01', name: '文案助手', capability: 'text', config: { sizes: [], qualities: [], maxImages: 1 } },
  {
    id: '7d3f6a20-5c1e-4b8a-9e0f-1a2b3c4d5e02',
    name: '图片助手',
    capability: 'image',
    config: { sizes: ['1024x1024', '1024x1536', '1536x1024'], qualities: ['standard', 'high'], maxImages: 4 },
  },
];

function models(data) {
  return Array.isArray(data.aiModels) ? data.aiModels : DEFAULT_MODELS;
}

function findModel(data, id, capability) {
  return models(data).find((m) => m.id === id && m.capability === capability) ?? null;
}

function chunk(type, body) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(body.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

// A small PNG in a colour picked by `salt`.
function picture(salt, width = 64, height = 64) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([(salt * 53) & 0xff, (x * 4) & 0xff, 180], 1 + x * 3);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Pictures of writing-panel generations: "generationId/index" -> bytes, kept
// off the enumerable state like the library's files.
function generationPictures(data) {
  if (!Object.prototype.hasOwnProperty.call(data, 'aiPictures')) {
    Object.defineProperty(data, 'aiPictures', { value: new Map(), enumerable: false, writable: true });
  }
  return data.aiPictures;
}

// Adds one picture to the library as an AI-made image and answers the item.
function addToLibrary(data, organizationId, name, bytes) {
  const item = {
    id: crypto.randomUUID(),
    organizationId,
    kind: 'image',
    name,
    size: bytes.length,
    mimeType: 'image/png',
    status: 'ready',
    sourceType: 'ai_generation',
    ...media.pngSize(bytes),
    createdAt: new Date().toISOString(),
  };
  media.storedFiles(data).set(media.canonicalId(item.id), { bytes, digest: media.sha256(bytes) });
  media.library(data).unshift(item);
  return item;
}

// The demo's jobs finish by themselves after data.aiSettleAfterMs.
function finishWhenDue(data, record) {
  const after = data.aiSettleAfterMs;
  if (typeof after !== 'number' || !['queued', 'running'].includes(record.state)) return;
  if (Date.now() - Date.parse(record.createdAt) >= after) record.state = 'succeeded';
}

// Fills in the results of a generation that succeeded without any.
function settleGeneration(data, origin, record) {
  finishWhenDue(data, record);
  if (record.state !== 'succeeded' || record.operation) return;
  if (record.mode === 'image') {
    const count = Math.max(1, Number(record.input?.images) || 1);
    const images = Array.from({ length: count }, (_, index) => {
      generationPictures(data).set(`${record.id}/${index}`, picture(index + 1));
      return { url: `${origin}/storage/ai-images/${record.id}/${index}`, mime: 'image/png' };
    });
    record.operation = { result: { text: '', images } };
    return;
  }
  const topic = String(record.instruction ?? '').slice(0, 20);
  const draft = { title: `${topic}：AI 标题`, body: `关于“${topic}”的 AI 正文。`, hashtags: ['AI', '灵感'] };
  record.draft ??= draft;
  record.operation = { result: { text: `${draft.title}\n\n${draft.body}`, images: [] } };
}

// Gives every picture of a succeeded operation a library item (made once).
function settleOperation(data, origin, record) {
  finishWhenDue(data, record);
  if (record.state !== 'succeeded') return;
  record.result ??= {};
  if (!Array.isArray(record.result.images) || record.result.images.length === 0) {
    record.result.images = Array.from({ length: Math.max(1, Number(record.images) || 1) }, () => ({}));
  }
  record.result.images.forEach((image, index) => {
    if (image.mediaId) return;
    const bytes = picture(index + 7);
    const item = addToLibrary(data, record.organizationId, `AI-${record.id.slice(0, 8)}-${index + 1}.png`, bytes);
    image.mediaId = item.id;
    image.mime ??= 'image/png';
    image.url ??= `${origin}/storage/media/${item.id}`;
  });
}

// One kind of AI job kept in data[list]: finding a record of the caller's
// organisation (settled first), and the routes that read one and cancel a
// queued one. `answerOf` gives the record as the service shows it.
function jobs({ list, settle, answerOf, missing, notQueued }) {
  const records = (data) => {
    data[list] ??= [];
    return data[list];
  };
  const find = (ctx, organizationId) => {
    const record = records(ctx.data).find((r) => r.id === ctx.params.jobId && r.organizationId === organizationId);
    if (record) settle(ctx.data, media.originOf(ctx), record);
    return record ?? null;
  };
  const routes = (path) => [
    {
      method: 'GET',
      path: `${path}/:jobId`,
      handle(ctx) {
        const { principal, refused } = authenticate(ctx);
        if (refused) return refused;
        const record = find(ctx, principal.organization.id);
        return record ? { json: answerOf(record) } : refuse(404, missing);
      },
    },
    {
      method: 'POST',
      path: `${path}/:jobId/cancel`,
      handle(ctx) {
        const { principal, refused } = writer(ctx);
        if (refused) return refused;
        const record = find(ctx, principal.organization.id);
        if (!record) return refuse(404, missing);
        if (record.state !== 'queued') return refuse(409, notQueued);
        record.state = 'cancelled';
        return { json: answerOf(record) };
      },
    },
  ];
  return { records, find, routes };
}

// A page of a job list: "offset" from the query, `size` records, each settled.
function listPage(ctx, matching, size, settle) {
  const offset = Number(ctx.query.get('offset') ?? '0');
  if (!Number.isInteger(offset) || offset < 0) return null;
  const page = matching.slice(offset, offset + size);
  page.forEach((record) => settle(ctx.data, media.originOf(ctx), record));
  return page;
}

module.exports = {
  jobs,
  listPage,
  models,
  findModel,
  picture,
  generationPictures,
  addToLibrary,
  settleGeneration,
  settleOperation,
};
