'use strict';
// Collected contents and users of the caller's organisation: search, filters,
// offset pages of 24, newest update first, with the total of all matches.
const { refuse, authenticate } = require('./bearer');
const store = require('../collected-store');

const PAGE = 24;

const lower = (value) => String(value ?? '').toLowerCase();

function newestFirst(list) {
  return [...list].sort((a, b) => Date.parse(b.updatedAt ?? 0) - Date.parse(a.updatedAt ?? 0));
}

// {offset} or {refused}: an integer from 0.
function offsetOf(ctx) {
  const text = ctx.query.get('offset') ?? '';
  if (text === '') return { offset: 0 };
  return /^\d+$/.test(text) ? { offset: Number(text) } : { refused: refuse(422, '分页参数无效') };
}

function pageOf(list, offset, view) {
  return { json: { items: list.slice(offset, offset + PAGE).map(view), total: list.length } };
}

function withoutOrganization({ organizationId, ...record }) {
  return record;
}

function own(ctx, table, id) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  const found = store.tables(ctx.data)[table].find((r) => r.id === id && r.organizationId === principal.organization.id);
  return found ? { found } : { refused: refuse(404, '采集记录不存在') };
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/collected-contents',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const { offset, refused: badOffset } = offsetOf(ctx);
      if (badOffset) return badOffset;
      const search = lower(ctx.query.get('search')).trim();
      const platform = ctx.query.get('platform') ?? '';
      const kind = ctx.query.get('kind') ?? '';
      const authorId = ctx.query.get('authorId') ?? '';
      const matching = store
        .tables(ctx.data)
        .collectedContents.filter(
          (c) =>
            c.organizationId === principal.organization.id &&
            (!platform || c.platform === platform) &&
            (!kind || c.kind === kind) &&
            (!authorId || c.authorId === authorId) &&
            (!search ||
              [c.document?.title, c.document?.body, c.author?.name, c.platformContentId, c.id].some((field) =>
                lower(field).includes(search),
              )),
        );
      return pageOf(newestFirst(matching), offset, withoutOrganization);
    },
  },
  {
    method: 'GET',
    path: '/api/v1/collected-contents/:collectionId',
    handle(ctx) {
      const { found, refused } = own(ctx, 'collectedContents', ctx.params.collectionId);
      return refused ?? { json: withoutOrganization(found) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/collected-users',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const { offset, refused: badOffset } = offsetOf(ctx);
      if (badOffset) return badOffset;
      const search = lower(ctx.query.get('search')).trim();
      const platform = ctx.query.get('platform') ?? '';
      const data = store.tables(ctx.data);
      const matching = data.collectedUsers.filter(
        (u) =>
          u.organizationId === principal.organization.id &&
          (!platform || u.platform === platform) &&
          (!search || [u.name, u.platformUserId].some((field) => lower(field).includes(search))),
      );
      const count = (user) => data.collectedContents.filter((c) => c.authorId === user.id).length;
      return pageOf(newestFirst(matching), offset, ({ organizationId, profileUrl, ...user }) => ({ ...user, contentCount: count(user) }));
    },
  },
  {
    method: 'GET',
    path: '/api/v1/collected-users/:collectedUserId',
    handle(ctx) {
      const { found, refused } = own(ctx, 'collectedUsers', ctx.params.collectedUserId);
      if (refused) return refused;
      const contentCount = ctx.data.collectedContents.filter((c) => c.authorId === found.id).length;
      return { json: { ...withoutOrganization(found), contentCount } };
    },
  },
];
