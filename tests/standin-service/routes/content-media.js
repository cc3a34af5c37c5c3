'use strict';
// The media library: list, access addresses, rename, delete, and the stored
// files themselves. State: see media-store.js; data.token, when set, is the
// only bare token the read endpoints accept (sessions always are).
// A list page answers {items, total}; one item answers its access addresses
// {url, downloadUrl}, served by this stand-in under /storage/media/. Media ids
// are matched in any UUID text form.
const { refuse, unauthorized } = require('./bearer');
const { writer, readerOrganization } = require('./writer');
const store = require('./media-store');

const PAGE_LIMIT = 100;
const NAME_LIMIT = 200;
// "/", "\", and the control characters U+0000–U+001F and U+007F–U+009F.
// eslint-disable-next-line no-control-regex -- the control characters are what it finds
const UNSAFE_NAME = /[/\\\u0000-\u001f\u007f-\u009f]/;

function listed(item) {
  return item.status === undefined || item.status === 'ready';
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/content-media',
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const search = (ctx.query.get('search') ?? '').toLowerCase();
      const kind = ctx.query.get('kind') ?? '';
      const source = ctx.query.get('source') ?? '';
      const offset = Number(ctx.query.get('offset') ?? '0');
      const limit = Number(ctx.query.get('limit') ?? '24');
      if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(limit) || limit < 1 || limit > PAGE_LIMIT) {
        return refuse(400, '分页参数无效');
      }
      if (!['', 'image', 'video', 'document'].includes(kind)) return refuse(400, '素材类型无效');
      if (!['', 'manual_upload', 'ai_generation'].includes(source)) return refuse(400, '素材来源无效');
      const matching = store
        .visibleTo(ctx.data, readerOrganization(ctx))
        .filter(
          (item) =>
            listed(item) &&
            (kind === '' || item.kind === kind) &&
            (source === '' || item.sourceType === source) &&
            String(item.name).toLowerCase().includes(search),
        );
      return { json: { items: matching.slice(offset, offset + limit), total: matching.length } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/content-media/:mediaId',
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const item = store.findMedia(ctx.data, ctx.params.mediaId, readerOrganization(ctx));
      if (!item || !listed(item)) return refuse(404, '素材不存在');
      const origin = store.originOf(ctx);
      return {
        json: {
          url: `${origin}/storage/media/${item.id}`,
          downloadUrl: `${origin}/storage/media/${item.id}?download=1`,
        },
      };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/content-media/:mediaId',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const item = store.findMedia(ctx.data, ctx.params.mediaId, principal.organization.id);
      if (!item || !listed(item)) return refuse(404, '素材不存在');
      let body;
      try {
        body = ctx.json();
      } catch {
        return refuse(400, '请求格式无效');
      }
      const name = typeof body?.name === 'string' ? body.name.trim() : '';
      if (!name || [...name].length > NAME_LIMIT) return refuse(422, '素材名称需为 1 到 200 个字符');
      if (name === '.' || name === '..' || UNSAFE_NAME.test(name)) return refuse(422, '名称不能包含路径分隔符或控制字符');
      item.name = name;
      return { json: item };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/content-media/:mediaId',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const item = store.findMedia(ctx.data, ctx.params.mediaId, principal.organization.id);
      if (!item) return refuse(404, '素材不存在');
      ctx.data.media = store.library(ctx.data).filter((entry) => entry !== item);
      store.storedFiles(ctx.data).delete(store.canonicalId(item.id));
      return { status: 204 };
    },
  },
  {
    // The stored file; addresses are handed out by the access endpoint, so
    // this answers without a bearer token, like a signed storage address.
    method: 'GET',
    path: '/storage/media/:mediaId',
    handle(ctx) {
      const item = store.findMedia(ctx.data, ctx.params.mediaId, null);
      const bytes = item && store.bytesOf(ctx.data, item);
      if (!bytes) return refuse(404, '文件不存在');
      const headers = { 'content-type': item.mimeType ?? 'application/octet-stream', 'cache-control': 'no-store' };
      if (ctx.query.get('download') === '1') headers['content-disposition'] = 'attachment';
      return { headers, bodyBase64: bytes.toString('base64') };
    },
  },
];
