'use strict';
// What a run leaves behind: node records (upserted by "commandId"), saved
// contents, screenshots stored decoded, and read access to its upload assets.
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const media = require('./media-store');
const { automation, screenshots, now, newId, isObject, operator, findRun, leaseRefusal } = require('./automation-state');
const collectedStore = require('../collected-store');

const NODE_STATES = new Set(['started', 'finished', 'failed', 'unknown']);
const CANONICAL_INDEX = /^(0|[1-9][0-9]*)$/;

// A "$..." reference against the run's inputs and recorded outputs (the front end's rules).
function resolveReference(reference, inputs, outputs) {
  const segments = reference.slice(1).split('.');
  if (segments.length < 2 || segments.some((segment) => segment === '')) return undefined;
  let value = segments[0] === 'input' ? inputs : outputs;
  for (const segment of segments[0] === 'input' ? segments.slice(1) : segments) {
    if (Array.isArray(value)) value = CANONICAL_INDEX.test(segment) ? value[Number(segment)] : undefined;
    else if (isObject(value) && Object.prototype.hasOwnProperty.call(value, segment)) value = value[segment];
    else value = undefined;
    if (value === undefined) return undefined;
  }
  return value;
}

// Node id -> output of its last finished record.
function recordedOutputs(records) {
  const outputs = {};
  for (const record of records) if (record.state === 'finished') outputs[record.nodeId] = record.output;
  return outputs;
}

// A finished content.save: the referenced value is kept and the record's output names it.
function saveContent(ctx, run, records, record) {
  const node = (run.graph?.nodes ?? []).find((entry) => entry.id === record.nodeId);
  if (!node || node.type !== 'content.save' || record.state !== 'finished') return;
  const reference = node.config?.content;
  const value =
    typeof reference === 'string' && reference.startsWith('$')
      ? resolveReference(reference, run.inputs ?? {}, recordedOutputs(records.filter((entry) => entry !== record)))
      : reference;
  if (value === undefined || value === null) {
    record.state = 'failed';
    record.errorCode = 'content_missing';
    return;
  }
  automation(ctx.data).contents.push({
    id: newId(),
    organizationId: run.organizationId,
    runId: run.id,
    nodeId: node.id,
    value,
    createdAt: now(),
  });
  // The post joins the organisation's collected contents; the output names it there.
  const collected = collectedStore.save(ctx.data, run.organizationId, value);
  record.output = { collection: { id: collected.id } };
}

// {mimeType, bytes} of an image data URL, or null.
function decodeDataUrl(text) {
  const match = typeof text === 'string' ? /^data:(image\/[a-z0-9.+-]+);base64,([A-Za-z0-9+/]*={0,2})$/.exec(text) : null;
  if (!match) return null;
  const bytes = Buffer.from(match[2], 'base64');
  return bytes.length > 0 ? { mimeType: match[1], bytes } : null;
}

function storeScreenshot(ctx, run, artifactId, dataUrl) {
  const decoded = decodeDataUrl(dataUrl);
  if (!decoded) return { refused: refuse(400, '截图数据无效') };
  const sha256 = crypto.createHash('sha256').update(decoded.bytes).digest('hex');
  const byRun = screenshots(ctx.data);
  if (!byRun.has(run.id)) byRun.set(run.id, new Map());
  byRun.get(run.id).set(artifactId, { ...decoded, sha256 });
  return { answer: { sha256, bytes: decoded.bytes.length } };
}

// Every text among the run's input values (lists included): the ids an upload may read.
function inputTexts(inputs) {
  return Object.values(inputs ?? {})
    .flatMap((value) => (Array.isArray(value) ? value : [value]))
    .filter((value) => typeof value === 'string');
}

// The run a write may touch: {run} or {refused}.
function writableRun(ctx) {
  const { principal, refused } = operator(ctx);
  if (refused) return { refused };
  const run = findRun(ctx, principal, ctx.params.runId);
  return run ? { run } : { refused: refuse(404, '执行实例不存在') };
}

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/automation/runs/:runId/nodes',
    handle(ctx) {
      const { run, refused } = writableRun(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      if (typeof body.commandId !== 'string' || typeof body.nodeId !== 'string' || !NODE_STATES.has(body.state)) {
        return refuse(400, '节点记录无效');
      }
      const leaseProblem = leaseRefusal(run, body.lease);
      if (leaseProblem) return leaseProblem;
      const state = automation(ctx.data);
      const records = (state.nodes[run.id] ??= []);
      let record = records.find((entry) => entry.commandId === body.commandId);
      if (!record) {
        record = { id: newId(), commandId: body.commandId, startedAt: null, endedAt: null, errorCode: null };
        records.push(record);
      }
      Object.assign(record, {
        nodeId: body.nodeId,
        attempt: body.attempt,
        state: body.state,
        output: isObject(body.output) ? body.output : {},
        errorCode: body.errorCode ?? null,
      });
      if (body.state === 'started') record.startedAt = now();
      else record.endedAt = now();
      saveContent(ctx, run, records, record);
      return { json: record };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/runs/:runId/nodes',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const run = findRun(ctx, principal, ctx.params.runId);
      if (!run) return refuse(404, '执行实例不存在');
      return { json: { items: automation(ctx.data).nodes[run.id] ?? [] } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/runs/:runId/screenshots/:commandId',
    handle(ctx) {
      const { run, refused } = writableRun(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const leaseProblem = leaseRefusal(run, body.lease);
      if (leaseProblem) return leaseProblem;
      const stored = storeScreenshot(ctx, run, ctx.params.commandId, body.dataUrl);
      return stored.refused ?? { json: stored.answer };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/runs/:runId/failure-screenshot',
    handle(ctx) {
      const { run, refused } = writableRun(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      if (typeof body.artifactId !== 'string' || !body.artifactId) return refuse(400, '缺少截图 ID');
      const leaseProblem = leaseRefusal(run, body.lease);
      if (leaseProblem) return leaseProblem;
      const stored = storeScreenshot(ctx, run, body.artifactId, body.dataUrl);
      if (stored.refused) return stored.refused;
      run.failureScreenshotId = body.artifactId;
      return { json: stored.answer };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/runs/:runId/screenshots/:commandId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const run = findRun(ctx, principal, ctx.params.runId);
      if (!run || !screenshots(ctx.data).get(run.id)?.has(ctx.params.commandId)) return refuse(404, '截图不存在');
      const address = `${media.originOf(ctx)}/storage/automation-screenshots/${encodeURIComponent(run.id)}/${encodeURIComponent(ctx.params.commandId)}`;
      return { json: { downloadUrl: `${address}?download=1`, previewUrl: address } };
    },
  },
  {
    // Handed out by the access endpoint above, so readable without a token.
    method: 'GET',
    path: '/storage/automation-screenshots/:runId/:commandId',
    handle(ctx) {
      const shot = screenshots(ctx.data).get(ctx.params.runId)?.get(ctx.params.commandId);
      if (!shot) return refuse(404, '文件不存在');
      return { headers: { 'content-type': shot.mimeType, 'cache-control': 'no-store' }, bodyBase64: shot.bytes.toString('base64') };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/runs/:runId/assets/:assetId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const run = findRun(ctx, principal, ctx.params.runId);
      if (!run) return refuse(404, '执行实例不存在');
      const wanted = media.canonicalId(ctx.params.assetId);
      const listed = wanted !== null && inputTexts(run.inputs).some((text) => media.canonicalId(text) === wanted);
      const item = listed ? media.findMedia(ctx.data, ctx.params.assetId, principal.organization.id) : null;
      const bytes = item && media.bytesOf(ctx.data, item);
      if (!bytes) return refuse(404, '素材不存在');
      return {
        json: {
          size: bytes.length,
          mimeType: item.mimeType ?? 'application/octet-stream',
          filename: item.name,
          downloadUrl: `${media.originOf(ctx)}/storage/media/${item.id}`,
        },
      };
    },
  },
];
