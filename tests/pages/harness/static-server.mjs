// Serves the built front end on a free loopback port the way the program's
// asset scheme does: a path names a file, FILE.html or FILE/index.html, and
// any other path gives index.html (the router then reads the address).
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

const MEDIA_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

async function isFile(file) {
  try {
    return (await stat(file)).isFile();
  } catch {
    return false;
  }
}

async function resolveAsset(root, requestPath) {
  let key = decodeURIComponent(requestPath).replace(/\/+$/, '').replace(/^\/+/, '');
  if (key === '') key = 'index.html';
  for (const candidate of [key, `${key}.html`, `${key}/index.html`, 'index.html']) {
    const file = path.resolve(root, candidate);
    if (!file.startsWith(root + path.sep)) continue;
    if (await isFile(file)) return file;
  }
  return null;
}

/** Starts the server for `root`; resolves with {origin, close()}. */
export async function serveFrontEnd(root) {
  const absoluteRoot = path.resolve(root);
  const server = http.createServer(async (req, res) => {
    try {
      const file = await resolveAsset(absoluteRoot, new URL(req.url, 'http://pages.invalid').pathname);
      if (!file) {
        res.writeHead(404).end();
        return;
      }
      const body = await readFile(file);
      res.writeHead(200, {
        'content-type': MEDIA_TYPES[path.extname(file)] ?? 'application/octet-stream',
        'content-length': body.length,
        'cache-control': 'no-store',
      });
      res.end(body);
    } catch (error) {
      res.writeHead(500).end(String(error.message));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  server.unref();
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
