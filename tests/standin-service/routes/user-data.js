'use strict';
// The user-data endpoints of an account and the storage the archives move
// through. State lives in ctx.data:
//   data.storageBase: "http://127.0.0.1:<port>", the origin of storage addresses
//     (default: the origin the request came to, its scheme included)
//   data.token: when set, the only bearer token the endpoints accept
//   data.userData[accountId]: { revision, archive: {format, digest, size} | null }
//   data.archives["<accountId>/<revision>"]: the stored archive (Base64)
//   data.uploads[uploadId]: { accountId, baseRevision, digest, size, contentMd5, credentials, bytes }
// Tests script failures by queueing answers for these paths (queued answers win).
//
// An account of the directory that has been leased (../leases.js) takes
// uploads and commits only under its current lease's credentials (409
// otherwise); its revision is the directory's currentUserDataRevision.
const crypto = require('node:crypto');
const { refuse, unauthorized, authenticate } = require('./bearer');
const audit = require('../audit-log');
const { originOf } = require('./media-store');
const { tables } = require('../directory');
const { currentLease, names } = require('../leases');

const BASE = '/api/v1/accounts/:accountId/user-data';

function directoryAccount(ctx) {
  return tables(ctx.data).accounts.find((entry) => entry.id === ctx.params.accountId) ?? null;
}

function account(ctx) {
  ctx.data.userData ??= {};
  ctx.data.userData[ctx.params.accountId] ??= {
    revision: directoryAccount(ctx)?.currentUserDataRevision ?? 0,
    archive: null,
  };
  return ctx.data.userData[ctx.params.accountId];
}

// 409 unless the credentials name the current lease of a leased account.
function leaseRefusal(ctx, credentials) {
  const leased = directoryAccount(ctx);
  if (!leased || leased.lastFencingToken === undefined) return null;
  const lease = currentLease(ctx.data, leased);
  return lease && names(lease, credentials) ? null : refuse(409, '租约已失效，无法提交浏览器数据');
}

function storageUrl(ctx, path) {
  return `${ctx.data.storageBase ?? originOf(ctx)}${path}`;
}

module.exports = [
  {
    method: 'GET',
    path: `${BASE}/current`,
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const { revision, archive } = account(ctx);
      return { json: { revision, archive } };
    },
  },
  {
    method: 'GET',
    path: `${BASE}/download-url`,
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const revision = ctx.query.get('revision');
      const key = `${ctx.params.accountId}/${revision}`;
      if (!(ctx.data.archives ?? {})[key]) return refuse(404, '浏览器数据版本不存在');
      return { json: { url: storageUrl(ctx, `/storage/archives/${key}`), method: 'GET', headers: {} } };
    },
  },
  {
    method: 'POST',
    path: `${BASE}/uploads`,
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const request = ctx.json();
      const leaseRefused = leaseRefusal(ctx, request.credentials);
      if (leaseRefused) return leaseRefused;
      const current = account(ctx);
      // The archive committed last, announced again by a retried stop: that revision, no transfer.
      if (request.baseRevision + 1 === current.revision && current.archive?.digest === request.digest) {
        return { json: { uploadId: crypto.randomUUID(), revision: current.revision } };
      }
      if (request.baseRevision !== current.revision) return refuse(409, '浏览器数据版本冲突');
      const uploadId = crypto.randomUUID();
      ctx.data.uploads ??= {};
      ctx.data.uploads[uploadId] = { accountId: ctx.params.accountId, ...request, bytes: null };
      return {
        json: {
          uploadId,
          transfer: {
            url: storageUrl(ctx, `/storage/uploads/${uploadId}`),
            method: 'PUT',
            headers: { 'content-md5': request.contentMd5, 'content-type': 'application/gzip' },
          },
        },
      };
    },
  },
  {
    method: 'PUT',
    path: '/storage/uploads/:uploadId',
    handle(ctx) {
      const upload = (ctx.data.uploads ?? {})[ctx.params.uploadId];
      if (!upload) return refuse(404, 'no such upload');
      const md5 = crypto.createHash('md5').update(ctx.body).digest('base64');
      const digest = `sha256:${crypto.createHash('sha256').update(ctx.body).digest('hex')}`;
      if (ctx.headers['content-md5'] !== md5 || md5 !== upload.contentMd5) return refuse(400, 'content-md5 mismatch');
      if (digest !== upload.digest || ctx.body.length !== upload.size) return refuse(400, 'digest mismatch');
      upload.bytes = ctx.body.toString('base64');
      return { status: 200, body: '' };
    },
  },
  {
    method: 'POST',
    path: `${BASE}/commit`,
    handle(ctx) {
      const refused = unauthorized(ctx);
      if (refused) return refused;
      const { uploadId, credentials } = ctx.json();
      const leaseRefused = leaseRefusal(ctx, credentials);
      if (leaseRefused) return leaseRefused;
      const upload = (ctx.data.uploads ?? {})[uploadId];
      if (!upload || upload.accountId !== ctx.params.accountId) return refuse(404, '上传不存在');
      if (upload.bytes === null) return refuse(409, '压缩包尚未上传');
      const current = account(ctx);
      if (upload.baseRevision !== current.revision) return refuse(409, '浏览器数据版本冲突');
      current.revision += 1;
      const leased = directoryAccount(ctx);
      if (leased) leased.currentUserDataRevision = current.revision;
      current.archive = { format: 'tar.gz', digest: upload.digest, size: upload.size };
      ctx.data.archives ??= {};
      ctx.data.archives[`${ctx.params.accountId}/${current.revision}`] = upload.bytes;
      delete ctx.data.uploads[uploadId];
      const { principal } = authenticate(ctx);
      if (principal && leased) {
        audit.record(ctx.data, principal, 'account.user_data.commit', { type: 'account', id: leased.id, name: leased.displayName });
      }
      return { json: { revision: current.revision } };
    },
  },
  {
    method: 'GET',
    path: '/storage/archives/:accountId/:revision',
    handle(ctx) {
      const bytes = (ctx.data.archives ?? {})[`${ctx.params.accountId}/${ctx.params.revision}`];
      if (!bytes) return refuse(404, 'no such archive');
      return { bodyBase64: bytes, headers: { 'content-type': 'application/gzip' } };
    },
  },
];
