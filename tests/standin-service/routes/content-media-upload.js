'use strict';
// Uploads into the media library, two ways:
// - resumable: POST /content-media/uploads {id, name, size, digest} opens an
//   upload for the media "id" (starting again with the same id opens a new
//   upload for the same media; a digest the organisation already stores
//   answers that media, "ready", with nothing to transfer), the file goes by
//   PUT to the answer's "transfer" address (length and SHA-256 checked), and
//   POST /content-media/{id}/complete {uploadId} stores it: 404 for an
//   unknown upload, 422 while its bytes have not arrived;
// - one multipart form whose one part "file" carries the media (agents),
//   recorded in data.uploadedMedia: [{id, fieldName, fileName, contentType, sizeBytes, sha256}].
// Tests script failures and slow answers by queueing answers for the paths.
const crypto = require('node:crypto');
const { refuse, unauthorized } = require('./bearer');
const { writer } = require('./writer');
const store = require('./media-store');

const NAME_LIMIT = 200;

function jsonBody(ctx) {
  try {
    const body = ctx.json();
    return body && typeof body === 'object' && !Array.isArray(body) ? body : null;
  } catch {
    return null;
  }
}

// The refusal of a start request's fields, or null.
function startRefusal(body, mimeType) {
  if (!store.canonicalId(body.id ?? '')) return refuse(422, '素材 ID 无效');
  if (typeof body.name !== 'string' || !body.name.trim() || [...body.name].length > NAME_LIMIT) {
    return refuse(422, '素材名称需为 1 到 200 个字符');
  }
  if (!mimeType) return refuse(422, '不支持的文件类型');
  if (!store.sizeAllowed(mimeType, body.size)) return refuse(422, '文件不能为空；图片不超过 20 MB，视频和 PDF 不超过 100 MB');
  if (typeof body.digest !== 'string' || !/^[0-9a-f]{64}$/.test(body.digest)) return refuse(422, '文件摘要无效');
  return null;
}

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/content-media/uploads',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const body = jsonBody(ctx);
      if (!body) return refuse(400, '请求格式无效');
      const mimeType = typeof body.name === 'string' ? store.mimeTypeOf(body.name) : null;
      const refusal = startRefusal(body, mimeType);
      if (refusal) return refusal;
      const organizationId = principal.organization.id;
      const files = store.storedFiles(ctx.data);
      const same = store
        .visibleTo(ctx.data, organizationId)
        .find((item) => item.status === 'ready' && files.get(store.canonicalId(item.id))?.digest === body.digest);
      if (same) return { json: { media: same } };

      let media = store.findMedia(ctx.data, body.id, null);
      if (media && media.organizationId !== organizationId) return refuse(409, '素材 ID 已被使用');
      if (media?.status === 'ready') return refuse(409, '该素材已上传完成');
      if (!media) {
        media = { id: body.id, organizationId };
        store.library(ctx.data).unshift(media);
      }
      Object.assign(media, {
        kind: store.kindOf(mimeType),
        name: body.name.trim(),
        size: body.size,
        mimeType,
        status: 'uploading',
        sourceType: 'manual_upload',
        createdAt: new Date().toISOString(),
      });
      const uploadId = crypto.randomUUID();
      store.openUploads(ctx.data).set(uploadId, { mediaId: media.id, size: body.size, digest: body.digest, bytes: null });
      return {
        json: {
          media,
          uploadId,
          transfer: {
            method: 'PUT',
            url: `${store.originOf(ctx)}/storage/media-uploads/${uploadId}`,
            headers: { 'Content-Type': mimeType },
          },
        },
      };
    },
  },
  {
    // The transfer address of an upload: a signed storage address, no bearer token.
    method: 'PUT',
    path: '/storage/media-uploads/:uploadId',
    handle(ctx) {
      const upload = store.openUploads(ctx.data).get(ctx.params.uploadId);
      if (!upload) return refuse(403, '上传地址无效');
      if (ctx.body.length !== upload.size) return refuse(400, '文件长度与声明不符');
      if (store.sha256(ctx.body) !== upload.digest) return refuse(400, '文件摘要与声明不符');
      upload.bytes = Buffer.from(ctx.body);
      return { json: {} };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/content-media/:mediaId/complete',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const uploadId = jsonBody(ctx)?.uploadId;
      const uploads = store.openUploads(ctx.data);
      const upload = typeof uploadId === 'string' ? uploads.get(uploadId) : undefined;
      const media = store.findMedia(ctx.data, ctx.params.mediaId, principal.organization.id);
      if (!upload || !media || store.canonicalId(upload.mediaId) !== store.canonicalId(media.id)) {
        return refuse(404, '上传不存在或已失效');
      }
      if (!upload.bytes) return refuse(422, '文件尚未上传完成');
      uploads.delete(uploadId);
      store.storedFiles(ctx.data).set(store.canonicalId(media.id), { bytes: upload.bytes, digest: upload.digest });
      Object.assign(media, { status: 'ready', size: upload.bytes.length }, store.pngSize(upload.bytes));
      return { json: media };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/content-media',
    async handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      let form;
      try {
        form = await new Response(ctx.body, { headers: { 'content-type': ctx.headers['content-type'] ?? '' } }).formData();
      } catch {
        return refuse(400, '上传格式无效');
      }
      const entries = [...form.entries()];
      if (entries.length !== 1 || typeof entries[0][1] === 'string') return refuse(400, '需要且仅需要一个文件');
      const [fieldName, file] = entries[0];
      const bytes = Buffer.from(await file.arrayBuffer());
      const record = {
        id: crypto.randomUUID(),
        fieldName,
        fileName: file.name,
        contentType: file.type,
        sizeBytes: bytes.length,
        sha256: store.sha256(bytes),
      };
      ctx.data.uploadedMedia ??= [];
      ctx.data.uploadedMedia.push(record);
      return { status: 201, json: { id: record.id, fileName: record.fileName, mimeType: record.contentType, sizeBytes: record.sizeBytes } };
    },
  },
];
