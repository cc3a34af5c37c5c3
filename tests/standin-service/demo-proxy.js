'use strict';
// The demo's HTTP proxy, on a loopback port of its own, with a user name and a
// password made at each start. It reaches nothing outside this machine:
//   CONNECT to the demo service's own host and port opens a tunnel to the
//     service's HTTPS port (the preflight's check host and the exit-IP lookup
//     addresses of a demo build are there);
//   a GET of an http:// address under the demo domain is answered by the
//     demo itself (the start pages' probe, with the demo's exit address);
//   everything else is refused with 403, and a request without the
//   credentials with 407.
const crypto = require('node:crypto');
const http = require('node:http');
const net = require('node:net');
const { DEMO_DOMAIN } = require('./demo-sites');

const USER = 'demo';

function credentialsMatch(header, password) {
  const expected = Buffer.from(`Basic ${Buffer.from(`${USER}:${password}`).toString('base64')}`);
  const given = Buffer.from(String(header ?? ''));
  return given.length === expected.length && crypto.timingSafeEqual(given, expected);
}

function refuse(socketOrResponse, status, text) {
  const head =
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n` +
    (status === 407 ? 'Proxy-Authenticate: Basic realm="demo"\r\n' : '') +
    `Content-Type: text/plain; charset=utf-8\r\nContent-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`;
  socketOrResponse.end(head);
}

const SERVICE_NAMES = ['127.0.0.1', 'localhost', '[::1]'];

// Starts the proxy: CONNECT to the service's loopback names and `httpsPort`
// goes to that port. `listen(server)` binds it and resolves its port.
// Resolves {port, username, password}.
async function startDemoProxy(httpsPort, exitLookup, listen) {
  const password = crypto.randomBytes(12).toString('base64url');
  const server = http.createServer((req, res) => {
    if (!credentialsMatch(req.headers['proxy-authorization'], password)) return refuse(res.socket, 407, '需要代理认证');
    let target;
    try {
      target = new URL(req.url);
    } catch {
      return refuse(res.socket, 400, '代理请求地址无效');
    }
    const name = target.hostname;
    if (target.protocol !== 'http:' || !(name === DEMO_DOMAIN || name.endsWith(`.${DEMO_DOMAIN}`))) {
      return refuse(res.socket, 403, '演示代理只连接演示站点');
    }
    const body = JSON.stringify({ proxied: true, exitIp: exitLookup.ip, country: exitLookup.country_code });
    res.writeHead(200, {
      'content-type': 'application/json',
      'content-length': Buffer.byteLength(body),
      'access-control-allow-origin': '*',
      'cache-control': 'no-store',
    });
    return res.end(body);
  });
  server.on('connect', (req, socket, head) => {
    socket.on('error', () => socket.destroy());
    if (!credentialsMatch(req.headers['proxy-authorization'], password)) return refuse(socket, 407, '需要代理认证');
    if (!SERVICE_NAMES.some((name) => req.url === `${name}:${httpsPort}`)) {
      return refuse(socket, 403, '演示代理只连接演示服务');
    }
    const upstream = net.connect(httpsPort, '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
    return undefined;
  });
  return { port: await listen(server), username: USER, password };
}

module.exports = { startDemoProxy };
