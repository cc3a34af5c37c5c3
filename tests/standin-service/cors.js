'use strict';
// Cross-origin access to the service: the desktop window's own origin and
// pages served from loopback (development servers, page tests) may call it;
// every other origin gets no CORS headers, so browsers keep its answers from it.
const WINDOW_ORIGIN = 'ostrelin-app://localhost';
const LOOPBACK_ORIGIN = /^https?:\/\/(localhost|127(\.\d{1,3}){3}|\[::1\])(:\d{1,5})?$/;
const METHODS = 'GET, POST, PUT, PATCH, DELETE';
const HEADERS = 'authorization, content-type';

function allowedOrigin(origin) {
  return origin === WINDOW_ORIGIN || LOOPBACK_ORIGIN.test(origin ?? '');
}

// Sets the headers an answer to `req` carries. Returns true when `req` was a
// preflight, which this answers at once (204 allowed, 403 refused).
function applyCors(req, res) {
  const origin = req.headers.origin;
  const allowed = origin !== undefined && allowedOrigin(origin);
  res.setHeader('vary', 'Origin');
  if (allowed) res.setHeader('access-control-allow-origin', origin);
  if (req.method !== 'OPTIONS' || !req.headers['access-control-request-method']) return false;
  if (allowed) {
    res.setHeader('access-control-allow-methods', METHODS);
    res.setHeader('access-control-allow-headers', HEADERS);
    res.setHeader('access-control-max-age', '600');
  }
  res.writeHead(allowed ? 204 : 403, { 'content-length': '0' });
  res.end();
  return true;
}

module.exports = { applyCors, allowedOrigin };
