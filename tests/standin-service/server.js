#!/usr/bin/env node
'use strict';
// Stand-in for the organisation's service, for tests and for the demo that
// `make run` signs in to. It listens on two loopback ports, HTTPS and plain
// HTTP, both serving the same routes and the control API under /__standin/,
// and prints one line once listening:
//   {"httpsPort":N,"httpPort":M,"caFile":"<folder>/ca.pem"}
//
//   node server.js --state-dir DIR [--watch-stdin] [--lifetime-seconds N]
//                  [--https-port N --cert-dir DIR] [--demo] [--keep-state]
//
// Without --cert-dir it makes a test CA and a certificate in the state folder
// and both ports are free ones; --https-port and --cert-dir (holding ca.pem,
// server.pem and server.key) bind a given port with a given certificate
// instead, and a taken port ends the server with status 98. --demo seeds the
// demo organisation and prints its sign-in lines after the ready line,
// followed by an empty line; it also starts the demo proxy (demo-proxy.js)
// and guards the control API: the ready line then carries "controlSecret",
// made at this start, which every control request must send in the header
// X-Standin-Control, and the log of received requests keeps no password.
//
// --keep-state keeps the service's data in the state folder across starts
// (see keptState); with --demo a kept demo goes on as it was left, with new
// passwords for its users.
//
// --watch-stdin ends the server when its standard input closes (so it never
// outlives whoever started it); it always ends after the lifetime (default
// 900 s; 0 for none) and on SIGTERM.
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const { makeCertificates } = require('./certs');
const { sendAnswer } = require('./answers');
const { applyCors } = require('./cors');
const { seed } = require('./directory');
const { seedDemo, resumeDemo, EXIT } = require('./demo');
const { startDemoProxy } = require('./demo-proxy');
const { review } = require('./automation-review');
const { mailer, invitationMessage, messagesTo } = require('./outbox');
const routes = require('./routes');
const { settleExpiredLeases } = require('./leases');

const PORT_TAKEN_STATUS = 98;

const RECORDED_BODY_LIMIT = 1024 * 1024;
const CONTROL_HEADER = 'x-standin-control';

function parseArguments(argv) {
  const options = {
    stateDir: null,
    watchStdin: false,
    lifetimeSeconds: 900,
    httpsPort: 0,
    certDir: null,
    demo: false,
    keepState: false,
  };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--state-dir') options.stateDir = argv[++i];
    else if (argv[i] === '--watch-stdin') options.watchStdin = true;
    else if (argv[i] === '--lifetime-seconds') options.lifetimeSeconds = Number(argv[++i]);
    else if (argv[i] === '--https-port') options.httpsPort = Number(argv[++i]);
    else if (argv[i] === '--cert-dir') options.certDir = argv[++i];
    else if (argv[i] === '--demo') options.demo = true;
    else if (argv[i] === '--keep-state') options.keepState = true;
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!options.stateDir && !options.certDir) throw new Error('--state-dir or --cert-dir is required');
  if (!Number.isInteger(options.httpsPort) || options.httpsPort < 0 || options.httpsPort > 65535) {
    throw new Error('--https-port needs a port number');
  }
  return options;
}

// The server certificate: made afresh in the state folder, or the one in --cert-dir.
function certificatesFor(options) {
  if (!options.certDir) return makeCertificates(options.stateDir);
  const read = (name) => fs.readFileSync(path.join(options.certDir, name));
  return { caFile: path.resolve(options.certDir, 'ca.pem'), key: read('server.key'), cert: read('server.pem') };
}

// --keep-state: the service's data in "service-data.json" of the state
// folder, read at the start and written again (atomically) after every
// request that may have changed it, so that the next start goes on from it.
// Byte buffers are written as {"type": "Buffer", "data": [...]} and read back.
function keptState(stateDir) {
  const file = path.join(stateDir, 'service-data.json');
  const revive = (key, value) => (value && value.type === 'Buffer' && Array.isArray(value.data) ? Buffer.from(value.data) : value);
  return {
    read() {
      try {
        return JSON.parse(fs.readFileSync(file, 'utf8'), revive);
      } catch (error) {
        if (error.code === 'ENOENT') return {};
        throw error;
      }
    },
    write(data) {
      const temporary = `${file}.tmp`;
      fs.writeFileSync(temporary, JSON.stringify(data), { mode: 0o600 });
      fs.renameSync(temporary, file);
    },
  };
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
  queued: new Map(), // "METHOD path" -> answers still to give
  received: [],
  data: {},
  // Keeps a message in the outbox; in demo mode also prints it (set in main).
  mail: mailer(null),
  // In demo mode: the secret of the control API (set in main).
  controlSecret: null,
  // Called after a request that may have changed `data` (--keep-state).
  afterChange() {},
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
    try {
      route.names.forEach((name, i) => {
        params[name] = decodeURIComponent(match[i + 1]);
      });
    } catch {
      return { malformed: true };
    }
    return { route, params };
  }
  return null;
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    let complete = false;
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      complete = true;
      resolve({ body: Buffer.concat(chunks), complete });
    });
    req.on('close', () => {
      if (!complete) resolve({ body: Buffer.concat(chunks), complete });
    });
  });
}

function json(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

// Seeds directory records; each new invitation is mailed to its address.
function seedAndMail(input) {
  const added = seed(state.data, input);
  for (const invitation of added.invitations) {
    const organization = state.data.organizations.find((o) => o.id === invitation.organizationId);
    state.mail(state.data, invitationMessage(state.data, invitation, organization.name));
  }
  return added;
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
  if (method === 'POST' && path === '/__standin/seed') return json(res, 200, seedAndMail(input));
  if (method === 'POST' && path === '/__standin/automation-review') return json(res, 200, review(state.data, input));
  if (method === 'GET' && path === '/__standin/outbox') {
    return json(res, 200, { messages: messagesTo(state.data, query.get('to')) });
  }
  return json(res, 404, { message: `unknown control request ${method} ${path}` });
}

// Whether a control request may go on: always outside demo mode, else only
// with the secret of this start.
function controlAllowed(req) {
  if (state.controlSecret === null) return true;
  const given = Buffer.from(String(req.headers[CONTROL_HEADER] ?? ''));
  const expected = Buffer.from(state.controlSecret);
  return given.length === expected.length && crypto.timingSafeEqual(given, expected);
}

// Every member named like a password, at any depth, replaced.
function withoutPasswords(value) {
  if (Array.isArray(value)) return value.map(withoutPasswords);
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, member]) => [key, /password/i.test(key) ? '(removed)' : withoutPasswords(member)]),
  );
}

// The body as the log of received requests keeps it: in demo mode only a JSON
// body, without its passwords.
function recordedBody(body) {
  if (state.controlSecret === null) return body;
  try {
    return Buffer.from(JSON.stringify(withoutPasswords(JSON.parse(body.toString('utf8')))));
  } catch {
    return Buffer.alloc(0);
  }
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://standin.invalid');
  const { body, complete } = await readBody(req);
  if (!url.pathname.startsWith('/__standin/') && applyCors(req, res)) return;
  if (url.pathname.startsWith('/__standin/')) {
    if (!controlAllowed(req)) return json(res, 403, { message: "control requests need this start's secret" });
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
    // When it arrived, in milliseconds since the stand-in started (benchmarks line requests up with it).
    atMs: Math.round(performance.now()),
  };
  if (body.length <= RECORDED_BODY_LIMIT) {
    const kept = recordedBody(body);
    record.body = kept.toString('utf8');
    record.bodyBase64 = kept.toString('base64');
  }
  state.received.push(record);
  if (!complete) return;
  // A service switched offline (data.offline) drops every API request unanswered.
  if (state.data.offline === true && url.pathname.startsWith('/api/')) {
    return sendAnswer(req, res, { drop: true }, record);
  }
  if (settleExpiredLeases(state.data) > 0) state.afterChange();
  const queued = nextQueued(req.method, url.pathname);
  // A queued answer with "route": the route answers (and stores what it
  // stores); the queued answer only says how it goes out (its delay, a cut).
  let answer = queued?.route ? null : queued;
  if (!answer) {
    const found = findRoute(req.method, url.pathname);
    if (found?.malformed) answer = { status: 400, json: { message: '请求地址无效' } };
    else if (found) {
      const ctx = {
        method: req.method,
        path: url.pathname,
        params: found.params,
        query: url.searchParams,
        headers: req.headers,
        body,
        json: () => JSON.parse(body.toString('utf8')),
        data: state.data,
        secure: req.socket.encrypted === true,
        mail: (message) => state.mail(state.data, message),
      };
      try {
        answer = await found.route.handle(ctx);
      } catch (error) {
        answer = { status: 500, json: { message: `stand-in route failed: ${error.message}` } };
      }
      if (!['GET', 'HEAD', 'OPTIONS'].includes(req.method)) state.afterChange();
    }
  }
  answer ??= { status: 404, json: { message: `stand-in has no answer for ${req.method} ${url.pathname}` } };
  if (queued?.route) {
    const delivery = { ...queued };
    delete delivery.route;
    answer = { ...answer, ...delivery };
  }
  await sendAnswer(req, res, answer, record);
}

function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });
}

// Listens on `preferred` when it is free, else on a free port.
async function listenPreferring(server, preferred) {
  if (!preferred) return listen(server);
  try {
    return await listen(server, preferred);
  } catch (error) {
    if (error.code !== 'EADDRINUSE' && error.code !== 'EACCES') throw error;
    return listen(server);
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const certificates = certificatesFor(options);
  const onRequest = (req, res) => {
    handle(req, res).catch((error) => {
      process.stderr.write(`stand-in: ${error.stack}\n`);
      res.destroy();
    });
  };
  const secure = https.createServer({ key: certificates.key, cert: certificates.cert }, onRequest);
  const plain = http.createServer(onRequest);
  let httpsPort;
  try {
    httpsPort = await listen(secure, options.httpsPort);
  } catch (error) {
    if (error.code !== 'EADDRINUSE') throw error;
    process.stderr.write(`stand-in: port ${options.httpsPort} on 127.0.0.1 is taken\n`);
    process.exit(PORT_TAKEN_STATUS);
  }
  const kept = options.keepState ? keptState(options.stateDir) : null;
  if (kept) state.data = kept.read();
  // A kept demo comes back at the places of its last start (its start pages'
  // origin, and so their local storage, and its proxy), unless one is taken.
  const places = options.demo ? (state.data.demo?.places ?? {}) : {};
  const httpPort = await listenPreferring(plain, places.sitePort);
  const stop = () => {
    state.afterChange();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (options.lifetimeSeconds > 0) setTimeout(stop, options.lifetimeSeconds * 1000).unref();
  if (options.watchStdin) {
    process.stdin.on('end', stop);
    process.stdin.on('close', stop);
    process.stdin.resume();
  }
  let signIn = null;
  const ready = { httpsPort, httpPort, caFile: certificates.caFile };
  if (options.demo) {
    state.controlSecret = crypto.randomBytes(24).toString('base64url');
    ready.controlSecret = state.controlSecret;
    const proxy = await startDemoProxy(httpsPort, EXIT, (server) => listenPreferring(server, places.proxyPort));
    const site = { plainOrigin: `http://127.0.0.1:${httpPort}`, proxy };
    signIn = state.data.demo ? resumeDemo(state.data, site) : seedDemo(state.data, state.mail, site);
  }
  if (kept) {
    kept.write(state.data);
    state.afterChange = () => kept.write(state.data);
  }
  process.stdout.write(`${JSON.stringify(ready)}\n`);
  if (signIn) {
    process.stdout.write(`${signIn.join('\n')}\n\n`);
    // From now on the demo's console shows the mail the service sends.
    state.mail = mailer((line) => process.stdout.write(`${line}\n`));
  }
}

main().catch((error) => {
  process.stderr.write(`stand-in: ${error.stack}\n`);
  process.exit(1);
});
