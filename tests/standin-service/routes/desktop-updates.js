'use strict';
// The desktop program's update manifest and its packages.
//
// State (POST /__standin/data):
//   desktopUpdate: the manifest object to answer with; absent means 204 (nothing offered)
//   desktopUpdatePackages: { NAME: { file, chunked, chunkDelayMs } } served at
//     /api/v1/desktop-updates/packages/NAME from the local file `file`
const fs = require('node:fs');

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/desktop-updates/manifest',
    handle(ctx) {
      const manifest = ctx.data.desktopUpdate;
      return manifest ? { json: manifest } : { status: 204 };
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
