#!/usr/bin/env node
'use strict';
// Stand-in for the organisation's service, for tests. It listens on two free
// loopback ports, HTTPS (certificate from a test CA made at start) and plain
// HTTP, both serving the same routes and the control API under /__standin/,
// and prints one line once listening:
//   {"httpsPort":N,"httpPort":M,"caFile":"<folder>/ca.pem"}
//
//   node server.js --state-dir DIR [--watch-stdin] [--lifetime-seconds N]
//
// --watch-stdin ends the server when its standard input closes (so it never
// outlives the test that started it); it always ends after the lifetime
// (default 900 s) and on SIGTERM.
const crypto = require('node:crypto');
const http = require('node:http');
const https = require('node:https');
const { makeCertificates } = require('./certs');
const { sendAnswer } = require('./answers');
const routes = require('./routes');

const RECORDED_BODY_LIMIT = 1024 * 1024;

function parseArguments(argv) {
  const options = { stateDir: null, watchStdin: false, lifetimeSeconds: 900 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--state-dir') options.stateDir = argv[++i];
    else if (argv[i] === '--watch-stdin') options.watchStdin = true;
    else if (argv[i] === '--lifetime-seconds') options.lifetimeSeconds = Number(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!options.stateDir) throw new Error('--state-dir is required');
  return options;
}

function compileRoute(route) {
  const names = [];
  const pattern = route.path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/:(\w+)/g, (_, name) => {
    names.push(name);
    return '([^/]+)';
  });
  return { ...route, regex: new RegExp(`^${pattern}$`), names };
}

const compiledRoutes = routes.map(compileRoute);

const state = {
  queued: new Map(),  // "METHOD path" -> answers still to give
  received: [],
  data: {},
  reset() {
    this.queued.clear();
    this.received = [];
    this.data = {};
  },
};

function nextQueued(method, path) {
  for (const key of [`${method} ${path}`, `* ${path}`]) {
    const answers = state.queued.get(key);
    if (answers && answers.length) return answers.shift();
  }
  return null;
}

function findRoute(method, path) {
  for (const route of compiledRoutes) {
    if (route.method !== method && route.method !== '*') continue;
    const match = route.regex.exec(path);
    if (!match) continue;
    const params = {};
    route.names.forEach((name, i) => { params[name] = decodeURIComponent(match[i + 1]); });
    return { route, params };
  }
  return null;
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    let complete = false;
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => { complete = true; resolve({ body: Buffer.concat(chunks), complete }); });
    req.on('close', () => { if (!complete) resolve({ body: Buffer.concat(chunks), complete }); });
  });
}

function json(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

function control(res, method, path, query, body) {
  const input = body.length ? JSON.parse(body.toString('utf8')) : {};
  if (method === 'POST' && path === '/__standin/answers') {
    const key = `${input.method ?? '*'} ${input.path}`;
    const list = state.queued.get(key) ?? [];
    list.push(...(input.answers ?? [input.answer]));
    state.queued.set(key, list);
    return json(res, 200, { queued: list.length });
  }
  if (method === 'GET' && path === '/__standin/received') {
    const only = query.get('path');
    return json(res, 200, { requests: state.received.filter((r) => only === null || r.path === only) });
  }
  if (method === 'POST' && path === '/__standin/reset') {
    state.reset();
    return json(res, 200, {});
  }
  if (method === 'POST' && path === '/__standin/data') {
    Object.assign(state.data, input);
    return json(res, 200, state.data);
  }
  if (method === 'GET' && path === '/__standin/data') return json(res, 200, state.data);
  return json(res, 404, { message: `unknown control request ${method} ${path}` });
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://standin.invalid');
  const { body, complete } = await readBody(req);
  if (url.pathname.startsWith('/__standin/')) {
    try {
      return control(res, req.method, url.pathname, url.searchParams, body);
    } catch (error) {
      return json(res, 400, { message: String(error.message) });
    }
  }
  const record = {
    method: req.method,
    path: url.pathname,
    query: url.search.slice(1),
    headers: req.headers,
    bodyLength: body.length,
    bodySha256: crypto.createHash('sha256').update(body).digest('hex'),
    complete,
    answer: null,
  };
  if (body.length <= RECORDED_BODY_LIMIT) {
    record.body = body.toString('utf8');
    record.bodyBase64 = body.toString('base64');
  }
  state.received.push(record);
  if (!complete) return;
  let answer = nextQueued(req.method, url.pathname);
  if (!answer) {
    const found = findRoute(req.method, url.pathname);
    if (found) {
      const ctx = {
        method: req.method, path: url.pathname, params: found.params, query: url.searchParams,
        headers: req.headers, body, json: () => JSON.parse(body.toString('utf8')), data: state.data,
      };
      try {
        answer = await found.route.handle(ctx);
      } catch (error) {
        answer = { status: 500, json: { message: `stand-in route failed: ${error.message}` } };
      }
    }
  }
  answer ??= { status: 404, json: { message: `stand-in has no answer for ${req.method} ${url.pathname}` } };
  await sendAnswer(req, res, answer, record);
}

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const certificates = makeCertificates(options.stateDir);
  const onRequest = (req, res) => {
    handle(req, res).catch((error) => {
      process.stderr.write(`stand-in: ${error.stack}\n`);
      res.destroy();
    });
  };
  const secure = https.createServer({ key: certificates.key, cert: certificates.cert }, onRequest);
  const plain = http.createServer(onRequest);
  const [httpsPort, httpPort] = [await listen(secure), await listen(plain)];
  const stop = () => process.exit(0);
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  setTimeout(stop, options.lifetimeSeconds * 1000).unref();
  if (options.watchStdin) {
    process.stdin.on('end', stop);
    process.stdin.on('close', stop);
    process.stdin.resume();
  }
  process.stdout.write(`${JSON.stringify({ httpsPort, httpPort, caFile: certificates.caFile })}\n`);
}

main().catch((error) => {
  process.stderr.write(`stand-in: ${error.stack}\n`);
  process.exit(1);
});
