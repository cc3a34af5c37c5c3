'use strict';
// The media library's state, shared by the media and content routes:
//   data.media: [MediaItem] ({id, kind, name, size, mimeType, status, sourceType,
//     width?, height?, createdAt, organizationId?}), newest first; an item
//     without organizationId belongs to every organisation
//   data.mediaBytes: {mediaId: base64} stored bytes a test seeds
// Bytes that arrive through uploads, their digests and the open uploads are
// kept on non-enumerable members of the state, so GET /__standin/data never
// carries file contents.
const crypto = require('node:crypto');

const MiB = 1024 * 1024;
const IMAGE_LIMIT = 20 * MiB;
const FILE_LIMIT = 100 * MiB;

const TYPES = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
  pdf: 'application/pdf',
};

function hidden(data, name, make) {
  if (!Object.prototype.hasOwnProperty.call(data, name)) {
    Object.defineProperty(data, name, { value: make(), enumerable: false, writable: true });
  }
  return data[name];
}

// mediaId (canonical) -> {bytes, digest}
const storedFiles = (data) => hidden(data, 'mediaFiles', () => new Map());
// uploadId -> {mediaId, size, digest, received}
const openUploads = (data) => hidden(data, 'mediaUploads', () => new Map());

function canonicalId(text) {
  const digits = String(text)
    .toLowerCase()
    .replace(/^urn:uuid:/, '')
    .replace(/^\{(.*)\}$/, '$1')
    .replace(/-/g, '');
  return /^[0-9a-f]{32}$/.test(digits) ? digits : null;
}

function library(data) {
  data.media ??= [];
  return data.media;
}

// The items one organisation sees (all when `organizationId` is null).
function visibleTo(data, organizationId) {
  return library(data).filter((item) => organizationId === null || !item.organizationId || item.organizationId === organizationId);
}

function findMedia(data, id, organizationId) {
  const wanted = canonicalId(id);
  return wanted ? (visibleTo(data, organizationId).find((item) => canonicalId(item.id) === wanted) ?? null) : null;
}

function mimeTypeOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? null : (TYPES[name.slice(dot + 1).toLowerCase()] ?? null);
}

function kindOf(mimeType) {
  if (mimeType.startsWith('image/')) return 'image';
  if (mimeType.startsWith('video/')) return 'video';
  return 'document';
}

function sizeAllowed(mimeType, size) {
  return Number.isInteger(size) && size > 0 && size <= (mimeType.startsWith('image/') ? IMAGE_LIMIT : FILE_LIMIT);
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The stored bytes of a media item, or null.
function bytesOf(data, item) {
  const stored = storedFiles(data).get(canonicalId(item.id));
  if (stored) return stored.bytes;
  const seeded = data.mediaBytes?.[item.id];
  return typeof seeded === 'string' ? Buffer.from(seeded, 'base64') : null;
}

// Width and height of a PNG, when the bytes are one.
function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature)) return {};
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The origin the request came to, so that addresses handed out use the same scheme and port.
function originOf(ctx) {
  return `${ctx.secure ? 'https' : 'http'}://${ctx.headers.host}`;
}

module.exports = {
  IMAGE_LIMIT,
  FILE_LIMIT,
  storedFiles,
  openUploads,
  canonicalId,
  library,
  visibleTo,
  findMedia,
  mimeTypeOf,
  kindOf,
  sizeAllowed,
  sha256,
  bytesOf,
  pngSize,
  originOf,
};
