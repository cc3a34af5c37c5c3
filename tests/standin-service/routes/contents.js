'use strict';
// The content library. State lives in ctx.data:
//   data.contents: [{id, organizationId, name, title, body, link, tags, hashtags,
//     mediaIds, coverId, aiSources, revision, archivedAt, creatorId, creatorName,
//     updaterName, createdAt, updatedAt}]
//   data.contentStatistics: {contentId: the statistics answer} (else an empty one)
// Every answer builds a content's "media" from the library for its "mediaIds"
// (media no longer in the library are left out). Writes need a writer's
// session (auditors 403) and the current "expectedRevision" (else 409).
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { writer } = require('./writer');
const store = require('./media-store');

const LIMITS = { name: 200, title: 500, link: 2048, body: 50000 };
const MAX_MEDIA = 40;
const TEXT_FIELDS = ['name', 'title', 'body', 'link'];
const LIST_FIELDS = ['tags', 'hashtags', 'mediaIds'];

const length = (text) => [...text].length;

function contents(data) {
  data.contents ??= [];
  return data.contents;
}

function answerOf(data, content) {
  const { organizationId, creatorId, ...fields } = content;
  const media = content.mediaIds
    .map((id) => store.findMedia(data, id, organizationId))
    .filter((item) => item && (item.status === undefined || item.status === 'ready'));
  return { ...fields, media };
}

function findContent(ctx, organizationId) {
  return contents(ctx.data).find((c) => c.id === ctx.params.contentId && c.organizationId === organizationId) ?? null;
}

function readBody(ctx) {
  try {
    const body = ctx.json();
    return body && typeof body === 'object' && !Array.isArray(body) ? body : null;
  } catch {
    return null;
  }
}

// The refusal of a content after the write's fields were merged, or null.
function contentRefusal(data, content) {
  for (const field of TEXT_FIELDS) {
    if (typeof content[field] !== 'string') return refuse(422, `${field} 必须是文本`);
    if (length(content[field]) > LIMITS[field]) return refuse(422, `${field} 超过 ${LIMITS[field]} 个字符`);
  }
  for (const field of LIST_FIELDS) {
    if (!Array.isArray(content[field]) || content[field].some((each) => typeof each !== 'string')) {
      return refuse(422, `${field} 必须是文本列表`);
    }
  }
  if (content.mediaIds.length > MAX_MEDIA) return refuse(422, '每条内容最多 40 个附件');
  if (new Set(content.mediaIds).size !== content.mediaIds.length) return refuse(422, '附件重复');
  if (content.mediaIds.some((id) => !store.findMedia(data, id, content.organizationId))) return refuse(422, '附件不存在');
  if (typeof content.coverId !== 'string') return refuse(422, '封面无效');
  if (content.coverId) {
    const cover = store.findMedia(data, content.coverId, content.organizationId);
    if (!content.mediaIds.includes(content.coverId) || cover?.kind !== 'image') return refuse(422, '封面必须是已添加的图片附件');
  }
  if (!Array.isArray(content.aiSources)) return refuse(422, 'aiSources 无效');
  return null;
}

function staleRevision(content, body) {
  if (body.expectedRevision === content.revision) return null;
  return refuse(409, `内容已被其他成员修改（当前修订 ${content.revision}），请重新加载后再保存`);
}

function kindMatches(data, content, kind) {
  const media = answerOf(data, content).media;
  if (kind === 'text') return media.length === 0;
  return media.some((item) => item.kind === kind);
}

function searchMatches(content, search) {
  if (!search) return true;
  return TEXT_FIELDS.slice(0, 3).some((field) => content[field].toLowerCase().includes(search));
}

function touched(content, principal) {
  content.revision += 1;
  content.updaterName = principal.user.displayName;
  content.updatedAt = new Date().toISOString();
}

const EMPTY_STATISTICS = {
  summary: { metrics: null, measuredPosts: 0, publishedPosts: 0, updatedAt: null, syncIssues: 0 },
  channels: [],
  accounts: [],
};

// Reads need a session; answers {principal} or {refused}.
function reader(ctx) {
  return authenticate(ctx);
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/contents/filters',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const own = contents(ctx.data).filter((c) => c.organizationId === principal.organization.id);
      const tags = [...new Set(own.flatMap((c) => c.tags))].sort();
      const authors = new Map();
      for (const c of own) if (!authors.has(c.creatorId)) authors.set(c.creatorId, { id: c.creatorId, name: c.creatorName });
      return { json: { tags, authors: [...authors.values()] } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/contents',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const q = (name) => ctx.query.get(name) ?? '';
      const offset = Number(q('offset') || '0');
      const limit = Number(q('limit') || '24');
      if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(limit) || limit < 1 || limit > 100) {
        return refuse(400, '分页参数无效');
      }
      const kind = q('kind');
      if (!['', 'text', 'image', 'video', 'document'].includes(kind)) return refuse(400, '内容类型无效');
      const archived = q('archived') === 'true';
      const search = q('search').toLowerCase();
      const matching = contents(ctx.data)
        .filter(
          (c) =>
            c.organizationId === principal.organization.id &&
            Boolean(c.archivedAt) === archived &&
            searchMatches(c, search) &&
            (!kind || kindMatches(ctx.data, c, kind)) &&
            (!q('tag') || c.tags.includes(q('tag'))) &&
            (!q('author') || c.creatorId === q('author')),
        )
        .sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
      return {
        json: { items: matching.slice(offset, offset + limit).map((c) => answerOf(ctx.data, c)), total: matching.length },
      };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/contents/:contentId',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const content = findContent(ctx, principal.organization.id);
      return content ? { json: answerOf(ctx.data, content) } : refuse(404, '内容不存在');
    },
  },
  {
    method: 'GET',
    path: '/api/v1/contents/:contentId/statistics',
    handle(ctx) {
      const { principal, refused } = reader(ctx);
      if (refused) return refused;
      const content = findContent(ctx, principal.organization.id);
      if (!content) return refuse(404, '内容不存在');
      return { json: ctx.data.contentStatistics?.[content.id] ?? EMPTY_STATISTICS };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/contents',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const body = readBody(ctx);
      if (!body) return refuse(400, '请求格式无效');
      if ((body.expectedRevision ?? 0) !== 0) return refuse(409, '新内容的修订必须为 0');
      const now = new Date().toISOString();
      const content = {
        id: crypto.randomUUID(),
        organizationId: principal.organization.id,
        name: '',
        title: '',
        body: '',
        link: '',
        tags: [],
        hashtags: [],
        mediaIds: [],
        coverId: '',
        aiSources: [],
      };
      for (const field of [...TEXT_FIELDS, ...LIST_FIELDS, 'coverId', 'aiSources']) {
        if (body[field] !== undefined) content[field] = body[field];
      }
      const refusal = contentRefusal(ctx.data, content);
      if (refusal) return refusal;
      Object.assign(content, {
        revision: 1,
        archivedAt: null,
        creatorId: principal.user.id,
        creatorName: principal.user.displayName,
        updaterName: principal.user.displayName,
        createdAt: now,
        updatedAt: now,
      });
      contents(ctx.data).push(content);
      return { status: 201, json: answerOf(ctx.data, content) };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/contents/:contentId',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const content = findContent(ctx, principal.organization.id);
      if (!content) return refuse(404, '内容不存在');
      const body = readBody(ctx);
      if (!body) return refuse(400, '请求格式无效');
      const stale = staleRevision(content, body);
      if (stale) return stale;
      if (content.archivedAt) return refuse(409, '内容已归档，请恢复后再编辑');
      const next = { ...content };
      for (const field of [...TEXT_FIELDS, ...LIST_FIELDS, 'coverId', 'aiSources']) {
        if (body[field] !== undefined) next[field] = body[field];
      }
      const refusal = contentRefusal(ctx.data, next);
      if (refusal) return refusal;
      Object.assign(content, next);
      touched(content, principal);
      return { json: answerOf(ctx.data, content) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/contents/:contentId/copy',
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const content = findContent(ctx, principal.organization.id);
      if (!content) return refuse(404, '内容不存在');
      const now = new Date().toISOString();
      const copy = {
        ...structuredClone(content),
        id: crypto.randomUUID(),
        revision: 1,
        archivedAt: null,
        name: content.name ? `${[...content.name].slice(0, LIMITS.name - 3).join('')}（副本）` : '',
        creatorId: principal.user.id,
        creatorName: principal.user.displayName,
        updaterName: principal.user.displayName,
        createdAt: now,
        updatedAt: now,
      };
      contents(ctx.data).push(copy);
      return { status: 201, json: answerOf(ctx.data, copy) };
    },
  },
  ...['archive', 'restore'].map((action) => ({
    method: 'POST',
    path: `/api/v1/contents/:contentId/${action}`,
    handle(ctx) {
      const { principal, refused } = writer(ctx);
      if (refused) return refused;
      const content = findContent(ctx, principal.organization.id);
      if (!content) return refuse(404, '内容不存在');
      const stale = staleRevision(content, readBody(ctx) ?? {});
      if (stale) return stale;
      content.archivedAt = action === 'archive' ? new Date().toISOString() : null;
      touched(content, principal);
      return { json: answerOf(ctx.data, content) };
    },
  })),
];
