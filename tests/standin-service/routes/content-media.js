'use strict';
// The media library's read endpoints. State lives in ctx.data:
//   data.token: when set, the only bearer token the endpoints accept
//   data.media: [MediaItem] ({id, kind, name, size, mimeType, status, sourceType, createdAt})
// A list page answers {items, total}; one item answers its access addresses
// {url, downloadUrl}. Media ids are matched in any UUID text form.
const { refuse, unauthorized } = require('./bearer');

const PAGE_LIMIT = 100;

function canonicalId(text) {
  const digits = text.toLowerCase().replace(/^urn:uuid:/, '').replace(/^\{(.*)\}$/, '$1').replace(/-/g, '');
  return /^[0-9a-f]{32}$/.test(digits) ? digits : null;
}

function library(ctx) {
  return ctx.data.media ?? [];
}

function storageUrl(ctx, path) {
  return `http://${ctx.headers.host}${path}`;
}

module.exports = [
  {
    method: 'GET', path: '/api/v1/content-media',
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const search = (ctx.query.get('search') ?? '').toLowerCase();
      const kind = ctx.query.get('kind') ?? '';
      const offset = Number(ctx.query.get('offset') ?? '0');
      const limit = Number(ctx.query.get('limit') ?? '24');
      if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(limit) || limit < 1 || limit > PAGE_LIMIT) {
        return refuse(400, '分页参数无效');
      }
      if (!['', 'image', 'video', 'document'].includes(kind)) return refuse(400, '素材类型无效');
      const matching = library(ctx).filter((item) =>
        (kind === '' || item.kind === kind) && item.name.toLowerCase().includes(search));
      return { json: { items: matching.slice(offset, offset + limit), total: matching.length } };
    },
  },
  {
    method: 'GET', path: '/api/v1/content-media/:mediaId',
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const wanted = canonicalId(ctx.params.mediaId);
      const item = wanted && library(ctx).find((entry) => canonicalId(entry.id) === wanted);
      if (!item) return refuse(404, '素材不存在');
      return {
        json: {
          url: storageUrl(ctx, `/storage/media/${item.id}`),
          downloadUrl: storageUrl(ctx, `/storage/media/${item.id}?download=1`),
        },
      };
    },
  },
];
