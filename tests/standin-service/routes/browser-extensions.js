'use strict';
// The organisation's shared browser extensions. Every member lists them; only
// owners and admins upload, switch and delete them. An upload is a multipart
// form whose part "file" holds a ".zip" or ".crx" package with a
// "manifest.json" at its root; name, version and description come from it,
// and the browser's extension id from its "key" (as the browser derives it),
// else from the name the same way. A new upload of the same extension
// replaces the old record. What the records point to is the package's files
// repacked as a gzip-compressed tar archive (the form the desktop unpacks),
// served without a token at "/api/v1/browser-extensions/packages/{sha256}";
// "sha256" and "sizeBytes" describe that archive.
//
// State (POST /__standin/data):
//   browserExtensionsOff: true makes the extension endpoints answer 503 (feature off)
//   browserExtensionOrigin: the origin put into download addresses (default
//                           "https://" + the request's Host header)
//   browserExtensions:      [{..record, organizationId}] (kept by the routes)
//   browserExtensionPackages: {sha256: base64 bytes} (kept by the routes)
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const { tarGz } = require('../tar-gz');
const { readEntries } = require('../zip');

const MANAGERS = ['owner', 'admin'];
const MAX_BYTES = 64 * 1024 * 1024;
const PACKAGE_PATH = '/api/v1/browser-extensions/packages/';

function store(data) {
  data.browserExtensions ??= [];
  data.browserExtensionPackages ??= {};
  return data;
}

// The browser's id: the first 32 hexadecimal digits of the SHA-256, written with the letters a to p.
function browserExtensionId(bytes) {
  const hex = crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 32);
  return [...hex].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

function visible(record) {
  const { organizationId, ...rest } = record;
  return rest;
}

// {principal} for a caller who may see extensions, else {refused}; managers only with `manage`.
function caller(ctx, manage) {
  if (ctx.data.browserExtensionsOff) return { refused: refuse(503, '插件功能暂不可用') };
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (manage && !MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有管理员可以管理插件') };
  return { principal };
}

function findOwn(ctx, principal) {
  return (
    store(ctx.data).browserExtensions.find(
      (record) => record.id === ctx.params.extensionId && record.organizationId === principal.organization.id,
    ) ?? null
  );
}

// The package's files (directories left out) and its manifest's fields, or the refusal.
function contentsOf(bytes) {
  let files;
  let manifest;
  try {
    files = (readEntries(bytes) ?? []).filter((entry) => !entry.name.endsWith('/'));
    const entry = files.find((file) => file.name === 'manifest.json');
    manifest = entry ? JSON.parse(entry.data.toString('utf8').replace(/^\uFEFF/, '')) : null;
  } catch {
    manifest = null;
  }
  if (!manifest || typeof manifest !== 'object') return { refused: refuse(422, '插件包根目录缺少有效的 manifest.json') };
  if (typeof manifest.name !== 'string' || !manifest.name.trim() || typeof manifest.version !== 'string') {
    return { refused: refuse(422, 'manifest.json 缺少名称或版本') };
  }
  const key = typeof manifest.key === 'string' ? Buffer.from(manifest.key, 'base64') : null;
  return {
    files,
    manifest: {
      name: manifest.name.trim(),
      version: manifest.version,
      description: typeof manifest.description === 'string' ? manifest.description : '',
      extensionId: browserExtensionId(key && key.length > 0 ? key : Buffer.from(manifest.name.trim())),
    },
  };
}

async function packageOf(ctx) {
  let form;
  try {
    form = await new Response(ctx.body, { headers: { 'content-type': ctx.headers['content-type'] ?? '' } }).formData();
  } catch {
    return { refused: refuse(400, '上传格式无效') };
  }
  const file = form.get('file');
  if (!file || typeof file === 'string') return { refused: refuse(400, '缺少插件包文件') };
  if (!/\.(zip|crx)$/i.test(file.name)) return { refused: refuse(422, '仅支持 .zip 或 .crx 格式的插件包') };
  const bytes = Buffer.from(await file.arrayBuffer());
  if (bytes.length < 1 || bytes.length > MAX_BYTES) return { refused: refuse(422, '插件包不能为空且不能超过 64 MB') };
  return { bytes };
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/browser-extensions',
    handle(ctx) {
      const { principal, refused } = caller(ctx, false);
      if (refused) return refused;
      const items = store(ctx.data)
        .browserExtensions.filter((record) => record.organizationId === principal.organization.id)
        .map(visible);
      return { json: { items } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/browser-extensions',
    async handle(ctx) {
      const { principal, refused } = caller(ctx, true);
      if (refused) return refused;
      const { bytes, refused: badPackage } = await packageOf(ctx);
      if (badPackage) return badPackage;
      const { files, manifest, refused: badManifest } = contentsOf(bytes);
      if (badManifest) return badManifest;
      const data = store(ctx.data);
      const archive = tarGz(files);
      const sha256 = crypto.createHash('sha256').update(archive).digest('hex');
      data.browserExtensionPackages[sha256] = archive.toString('base64');
      const origin = data.browserExtensionOrigin ?? `https://${ctx.headers.host}`;
      const record = {
        id: crypto.randomUUID(),
        organizationId: principal.organization.id,
        ...manifest,
        sizeBytes: archive.length,
        enabled: true,
        sha256,
        downloadUrl: `${origin}${PACKAGE_PATH}${sha256}`,
      };
      data.browserExtensions = data.browserExtensions.filter(
        (old) => !(old.organizationId === record.organizationId && old.extensionId === record.extensionId),
      );
      data.browserExtensions.push(record);
      return { status: 201, json: visible(record) };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/browser-extensions/:extensionId',
    handle(ctx) {
      const { principal, refused } = caller(ctx, true);
      if (refused) return refused;
      const record = findOwn(ctx, principal);
      if (!record) return refuse(404, '插件不存在');
      let body;
      try {
        body = ctx.json();
      } catch {
        body = null;
      }
      if (typeof body?.enabled !== 'boolean') return refuse(422, '请求格式无效');
      record.enabled = body.enabled;
      return { json: visible(record) };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/browser-extensions/:extensionId',
    handle(ctx) {
      const { principal, refused } = caller(ctx, true);
      if (refused) return refused;
      const record = findOwn(ctx, principal);
      if (!record) return refuse(404, '插件不存在');
      const data = store(ctx.data);
      data.browserExtensions.splice(data.browserExtensions.indexOf(record), 1);
      return { status: 204 };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/browser-extensions/packages/:sha256',
    handle(ctx) {
      const bytes = store(ctx.data).browserExtensionPackages[ctx.params.sha256];
      if (!bytes) return refuse(404, '插件包不存在');
      return { bodyBase64: bytes, headers: { 'content-type': 'application/gzip' } };
    },
  },
];
