'use strict';
// Collected contents and their authors, as collection scripts save them.
//
//   data.collectedContents: [{id, organizationId, kind, platform,
//       platformContentId, document, sourceMedia, metrics, author, authorId,
//       publishedAt, collectedAt, updatedAt}]
//   data.collectedUsers:    [{id, organizationId, name, platformUserId,
//       avatarUrl, platform, profileUrl, createdAt, updatedAt}]
//
// Tests may put records there directly (POST /__standin/data). A saved post
// is merged with the one of the same platform and platformContentId, an
// author with the one of the same platform and platformUserId.
const crypto = require('node:crypto');
const { now } = require('./directory');

function tables(data) {
  data.collectedContents ??= [];
  data.collectedUsers ??= [];
  return data;
}

const text = (value) => (typeof value === 'string' ? value : '');

function saveAuthor(data, organizationId, platform, author, at) {
  const platformUserId = text(author?.platformUserId);
  if (!platformUserId) return null;
  const users = tables(data).collectedUsers;
  let user = users.find((u) => u.organizationId === organizationId && u.platform === platform && u.platformUserId === platformUserId);
  if (!user) {
    user = { id: crypto.randomUUID(), organizationId, platform, platformUserId, createdAt: at };
    users.push(user);
  }
  Object.assign(user, {
    name: text(author.name) || user.name || '',
    avatarUrl: text(author.avatarUrl) || user.avatarUrl || '',
    profileUrl: text(author.profileUrl) || user.profileUrl || '',
    updatedAt: at,
  });
  return user;
}

// Saves one collected post (`value` as a collection script hands it over) and
// its author; returns the stored content.
function save(data, organizationId, value) {
  const at = new Date(now(data)).toISOString();
  const platform = text(value?.platform);
  const platformContentId = text(value?.platformContentId);
  const contents = tables(data).collectedContents;
  let content = platformContentId
    ? contents.find((c) => c.organizationId === organizationId && c.platform === platform && c.platformContentId === platformContentId)
    : null;
  if (!content) {
    content = { id: crypto.randomUUID(), organizationId, platform, platformContentId, collectedAt: at };
    contents.push(content);
  }
  const author = saveAuthor(data, organizationId, platform, value?.author, at);
  Object.assign(content, {
    kind: text(value?.kind) || content.kind || 'text',
    document: value?.document && typeof value.document === 'object' ? value.document : (content.document ?? {}),
    sourceMedia: Array.isArray(value?.sourceMedia) ? value.sourceMedia : (content.sourceMedia ?? []),
    metrics: value?.metrics && typeof value.metrics === 'object' ? value.metrics : (content.metrics ?? {}),
    author: value?.author && typeof value.author === 'object' ? value.author : (content.author ?? {}),
    authorId: author?.id ?? content.authorId ?? null,
    publishedAt: text(value?.publishedAt) || content.publishedAt || null,
    updatedAt: at,
  });
  return content;
}

module.exports = { tables, save };
