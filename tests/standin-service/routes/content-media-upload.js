'use strict';
// Uploads into the media library: a multipart form whose one part "file"
// carries the media. State lives in ctx.data:
//   data.token: when set, the only bearer token accepted
//   data.uploadedMedia: [{ id, fieldName, fileName, contentType, sizeBytes, sha256 }], oldest first
// Tests script failures and slow answers by queueing answers for the path.
const crypto = require('node:crypto');
const { refuse, unauthorized } = require('./bearer');

module.exports = [
  {
    method: 'POST', path: '/api/v1/content-media',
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
        sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
      };
      ctx.data.uploadedMedia ??= [];
      ctx.data.uploadedMedia.push(record);
      return { status: 201, json: { id: record.id, fileName: record.fileName, mimeType: record.contentType, sizeBytes: record.sizeBytes } };
    },
  },
];
