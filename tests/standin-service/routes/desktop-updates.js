'use strict';
// The desktop program's update manifest and its packages.
//
// State (POST /__standin/data):
//   desktopUpdate: the manifest object to answer with; when absent, the release
//     named by "releaseId" in the release catalogue (../release-catalogue.js),
//     or 204 when it is withdrawn, paused, unknown or not newer than "version"
//   desktopUpdatePackages: { NAME: { file, chunked, chunkDelayMs } } served at
//     /api/v1/desktop-updates/packages/NAME from the local file `file`
const fs = require('node:fs');
const { manifestRelease } = require('../release-catalogue');

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/desktop-updates/manifest',
    handle(ctx) {
      const manifest = ctx.data.desktopUpdate;
      if (manifest) return { json: manifest };
      const release = manifestRelease(ctx.data, {
        platform: ctx.query.get('platform'),
        version: ctx.query.get('version'),
        releaseId: ctx.query.get('releaseId'),
      });
      if (!release) return { status: 204 };
      return {
        json: {
          version: release.version,
          notes: release.releaseNotes ?? '',
          pub_date: release.publishedAt,
          url: release.url,
          signature: release.signature,
        },
      };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/desktop-updates/packages/:name',
    handle(ctx) {
      const entry = ctx.data.desktopUpdatePackages?.[ctx.params.name];
      if (!entry) return { status: 404, json: { message: 'no such package' } };
      const body = fs.readFileSync(entry.file);
      return {
        bodyBase64: body.toString('base64'),
        headers: { 'content-type': 'application/octet-stream' },
        chunked: Boolean(entry.chunked),
        chunkDelayMs: entry.chunkDelayMs ?? 0,
      };
    },
  },
];
