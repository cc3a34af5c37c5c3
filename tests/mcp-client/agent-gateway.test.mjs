// The agent gateway driven by the official MCP client and by raw HTTP, with a
// scripted front end answering the queued tool requests through the harness.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import Ajv from 'ajv';
import addFormats from 'ajv-formats';

import { TOOL_NAMES } from './expected-tools.mjs';
import { IDENTITY, ScriptedFrontEnd, TOKEN } from './frontend.mjs';
import { rawRequest } from './raw-http.mjs';

const HARNESS = process.env.OSTRELIN_HARNESS;
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// What the scripted front end answers, by tool.
function answer(request) {
  switch (request.tool) {
    case 'browser_screenshot':
      return {
        state: 'finished',
        output: {
          dataUrl: `data:image/png;base64,${PNG}`,
          tabId: 2,
          url: 'https://example.com/',
          viewport: { width: 1280, height: 720 },
          snapshotId: 's-1',
        },
      };
    case 'stop_account':
      return { state: 'failed', errorCode: 'ACCOUNT_NOT_RUNNING', message: '账号未运行', output: { status: 'stopped' } };
    default:
      return { state: 'finished', output: { accounts: [{ id: 'acc-1', name: '测试账号' }], nextCursor: null } };
  }
}

let frontEnd;
let port;

before(async () => {
  assert.ok(HARNESS, 'OSTRELIN_HARNESS names the harness binary');
  frontEnd = new ScriptedFrontEnd(HARNESS, answer);
  port = await frontEnd.start();
});

after(async () => {
  await frontEnd?.stop();
});

// An official MCP client named `name`, connected to the gateway with the token.
async function connectedClient(name) {
  const client = new Client({ name, version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${TOKEN}` } },
  });
  await client.connect(transport);
  return client;
}

describe('official MCP client', () => {
  let client;

  before(async () => {
    client = await connectedClient('gateway-test');
  });

  after(async () => {
    await client?.close();
  });

  test('initializes with the server identity and instructions', () => {
    assert.deepEqual(client.getServerVersion(), { name: 'ostrelin', version: '0.2.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.equal(client.getInstructions().length, 769);
  });

  test('lists the 29 tools in catalogue order with valid input schemas', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((tool) => tool.name),
      TOOL_NAMES,
    );
    const ajv = new Ajv({ strict: true, allErrors: true });
    addFormats(ajv);
    for (const tool of tools) {
      assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
    }
    const validate = ajv.compile(tools.find((tool) => tool.name === 'start_account').inputSchema);
    assert.equal(validate({ accountId: '6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34' }), true);
    assert.equal(validate({}), false);
  });

  test('a finished call comes back as one text block', async () => {
    const result = await client.callTool({ name: 'list_accounts', arguments: { search: '测试' } });
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.deepEqual(result.content, [{ type: 'text', text: '{"accounts":[{"id":"acc-1","name":"测试账号"}],"nextCursor":null}' }]);
    const request = frontEnd.requests.at(-1);
    assert.equal(request.tool, 'list_accounts');
    assert.deepEqual(request.arguments, { search: '测试' });
    assert.deepEqual(request.identity, IDENTITY);
    assert.match(request.requestId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.ok(Math.abs(request.deadlineAt - (Date.now() + 180_000)) < 10_000);
  });

  test('a screenshot comes back as an image block and its coordinate note', async () => {
    const sessionId = '6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34';
    const result = await client.callTool({ name: 'browser_screenshot', arguments: { sessionId } });
    assert.deepEqual(result.content[0], { type: 'image', mimeType: 'image/png', data: PNG });
    assert.deepEqual(JSON.parse(result.content[1].text), {
      coordinateSpace: 'viewport CSS pixels; scale image coordinates using viewport width/height',
      snapshotId: 's-1',
      tabId: 2,
      url: 'https://example.com/',
      viewport: { width: 1280, height: 720 },
    });
  });

  test('a failed call is a tool error, not a protocol error', async () => {
    const result = await client.callTool({
      name: 'stop_account',
      arguments: { accountId: '6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34' },
    });
    assert.equal(result.isError, true);
    assert.equal(result.content[0].text, '{"errorCode":"ACCOUNT_NOT_RUNNING","message":"账号未运行","observation":{"status":"stopped"}}');
  });

  test('refused arguments are a JSON-RPC error with the validation message', async () => {
    await assert.rejects(
      client.callTool({ name: 'stop_account', arguments: { accountId: 'nope' } }),
      (error) => error.code === -32602 && /Invalid accountId/.test(error.message),
    );
  });
});

describe('many calls at once', () => {
  const CALLS = 2_000;
  let client;

  before(async () => {
    client = await connectedClient('gateway-crowd');
  });

  after(async () => {
    await client?.close();
  });

  // The client opens a connection for each call that finds none free, with
  // no limit of its own: far more than the gateway serves at once.
  test('each of 2,000 calls made at once is answered or refused with a 503, and none runs unanswered', async (t) => {
    const outcomes = await Promise.all(
      Array.from({ length: CALLS }, (_, n) =>
        client.callTool({ name: 'list_accounts', arguments: { search: `crowd-${n}` } }).then(
          (result) => ({ search: `crowd-${n}`, result }),
          (error) => ({ search: `crowd-${n}`, error }),
        ),
      ),
    );
    const refused = outcomes.filter((outcome) => outcome.error?.code === 503);
    const failed = outcomes.filter((outcome) => outcome.error && outcome.error.code !== 503);
    const finished = new Set(outcomes.filter((outcome) => outcome.result && !outcome.result.isError).map((outcome) => outcome.search));
    const busy = outcomes.filter((outcome) => outcome.result?.isError);
    const ran = frontEnd.requests.map((request) => request.arguments.search).filter((search) => search?.startsWith('crowd-'));
    t.diagnostic(`${CALLS} calls at once: ${ran.length} run, ${busy.length} answered busy, ${refused.length} refused with 503`);
    assert.deepEqual(
      failed.map((outcome) => `${outcome.search}: ${outcome.error.message} ${outcome.error.cause?.message ?? ''}`).slice(0, 10),
      [],
    );
    assert.deepEqual(
      ran.filter((search) => !finished.has(search)),
      [],
      'calls run without their answer reaching the client',
    );
    assert.ok(ran.length > 0);
  });
});

describe('raw HTTP', () => {
  const good = () => ({
    host: `127.0.0.1:${port}`,
    authorization: `Bearer ${TOKEN}`,
    'content-type': 'application/json',
  });
  const ping = '{"jsonrpc":"2.0","id":7,"method":"ping"}';
  const rpcError = (code, message, id = null) => JSON.stringify({ error: { code, message }, id, jsonrpc: '2.0' });

  const cases = [
    { name: 'host localhost with the right port', headers: () => ({ ...good(), host: `localhost:${port}` }), status: 403, body: '' },
    { name: 'host without a port', headers: () => ({ ...good(), host: '127.0.0.1' }), status: 403, body: '' },
    { name: 'any origin', headers: () => ({ ...good(), origin: `http://127.0.0.1:${port}` }), status: 403, body: '' },
    { name: 'origin before a bad token', headers: () => ({ ...good(), origin: 'null', authorization: 'x' }), status: 403 },
    { name: 'lower-case bearer', headers: () => ({ ...good(), authorization: `bearer ${TOKEN}` }), status: 401, body: '' },
    { name: 'two spaces after Bearer', headers: () => ({ ...good(), authorization: `Bearer  ${TOKEN}` }), status: 401 },
    { name: 'unknown token', headers: () => ({ ...good(), authorization: 'Bearer 1234' }), status: 401 },
    { name: 'no authorization', headers: () => ({ host: good().host, 'content-type': 'application/json' }), status: 401 },
    { name: 'GET', method: 'GET', headers: good, status: 405, allow: 'POST', body: '' },
    { name: 'DELETE', method: 'DELETE', headers: good, status: 405, allow: 'POST' },
    { name: 'GET with a bad token', method: 'GET', headers: () => ({ ...good(), authorization: 'Bearer x' }), status: 401 },
    { name: 'older protocol version', headers: () => ({ ...good(), 'mcp-protocol-version': '2024-11-05' }), status: 400, body: '' },
    { name: 'empty protocol version', headers: () => ({ ...good(), 'mcp-protocol-version': '' }), status: 400 },
    { name: 'accepted protocol version', headers: () => ({ ...good(), 'mcp-protocol-version': '2025-03-26' }), status: 200 },
    { name: 'text/plain', headers: () => ({ ...good(), 'content-type': 'text/plain' }), status: 415, body: '' },
    { name: 'upper-case media type', headers: () => ({ ...good(), 'content-type': 'Application/JSON' }), status: 415 },
    { name: 'space before parameters', headers: () => ({ ...good(), 'content-type': 'application/json ; charset=utf-8' }), status: 415 },
    { name: 'missing content type', headers: () => ({ host: good().host, authorization: good().authorization }), status: 415 },
    {
      name: 'parameters after the media type',
      headers: () => ({ ...good(), 'content-type': 'application/json;charset=utf-8' }),
      status: 200,
      body: '{"id":7,"jsonrpc":"2.0","result":{}}',
    },
    { name: 'body over the limit', headers: good, payload: 'x'.repeat(600_000), status: 413 },
    { name: 'empty body', headers: good, payload: '', status: 200, body: rpcError(-32700, 'Parse error') },
    { name: 'two values', headers: good, payload: `${ping} {}`, status: 200, body: rpcError(-32700, 'Parse error') },
    { name: 'batch', headers: good, payload: `[${ping}]`, status: 200, body: rpcError(-32600, 'Invalid request') },
    {
      name: 'wrong jsonrpc',
      headers: good,
      payload: '{"jsonrpc":"1.0","id":1,"method":"ping"}',
      status: 200,
      body: rpcError(-32600, 'Invalid request'),
    },
    {
      name: 'id true',
      headers: good,
      payload: '{"jsonrpc":"2.0","id":true,"method":"ping"}',
      status: 200,
      body: rpcError(-32600, 'Invalid id'),
    },
    {
      name: 'id null',
      headers: good,
      payload: '{"jsonrpc":"2.0","id":null,"method":"ping"}',
      status: 200,
      body: '{"id":null,"jsonrpc":"2.0","result":{}}',
    },
    {
      name: 'text id',
      headers: good,
      payload: '{"jsonrpc":"2.0","id":"a-1","method":"ping"}',
      status: 200,
      body: '{"id":"a-1","jsonrpc":"2.0","result":{}}',
    },
    {
      name: 'notification',
      headers: good,
      payload: '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"list_accounts"}}',
      status: 202,
      body: '',
    },
    {
      name: 'unknown method',
      headers: good,
      payload: '{"jsonrpc":"2.0","id":3,"method":"resources/list"}',
      status: 200,
      body: rpcError(-32601, 'Method not found', 3),
    },
    {
      name: 'tools/call without params',
      headers: good,
      payload: '{"jsonrpc":"2.0","id":4,"method":"tools/call"}',
      status: 200,
      body: rpcError(-32602, 'Unknown tool', 4),
    },
    {
      name: 'initialize with the older revision',
      headers: good,
      status: 200,
      payload: '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}}',
      version: '2025-06-18',
    },
    {
      name: 'initialize with 2025-03-26',
      headers: good,
      status: 200,
      payload: '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}',
      version: '2025-03-26',
    },
    { name: 'another path', path: '/mcp/x', headers: good, status: 404 },
  ];

  // Node sends a GET or DELETE body without any length header, so the server
  // would read it as the start of the next request on a reused connection:
  // these two go without a body.
  const bodiless = new Set(['GET', 'DELETE']);
  for (const c of cases) {
    test(c.name, async () => {
      const response = await rawRequest({
        port,
        method: c.method ?? 'POST',
        path: c.path ?? '/mcp',
        headers: c.headers(),
        body: bodiless.has(c.method) ? undefined : (c.payload ?? ping),
      });
      assert.equal(response.status, c.status);
      if (c.body !== undefined) assert.equal(response.body, c.body);
      if (c.allow) assert.equal(response.headers.allow, c.allow);
      // A 401 names the scheme of the credentials asked for.
      assert.equal(response.headers['www-authenticate'], c.status === 401 ? 'Bearer' : undefined);
      if (c.status === 200) assert.equal(response.headers['content-type'], 'application/json');
      if (c.version) assert.equal(JSON.parse(response.body).result.protocolVersion, c.version);
    });
  }

  test('a call without arguments queues an empty object', async () => {
    const response = await rawRequest({
      port,
      headers: good(),
      body: '{"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"list_accounts"}}',
    });
    assert.equal(JSON.parse(response.body).id, 9);
    assert.deepEqual(frontEnd.requests.at(-1).arguments, {});
  });
});

describe('gateway that cannot start', () => {
  const FAILURE = '本机 MCP 服务无法启动，请关闭其他 Ostrelin 实例后重启客户端';
  let blocker;
  let blocked;
  let storeText;

  before(async () => {
    blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    storeText = JSON.stringify({ port: blocker.address().port, links: { api: { token: TOKEN, identity: IDENTITY } } }, null, 4) + '\n';
    blocked = new ScriptedFrontEnd(HARNESS, answer, storeText);
  });

  after(async () => {
    await blocked?.stop();
    blocker?.close();
  });

  test('every gateway command rejects with the start-up failure text and the store is untouched', async () => {
    for (const [cmd, args] of [
      ['mcp_heartbeat', { identity: IDENTITY }],
      ['mcp_next_request', {}],
      ['mcp_status', {}],
      ['mcp_request_active', { requestId: 'r' }],
      ['mcp_complete', { requestId: 'r', result: {} }],
    ]) {
      assert.deepEqual(await blocked.invoke(cmd, args), { err: FAILURE }, cmd);
    }
    assert.equal(readFileSync(blocked.store, 'utf8'), storeText);
    assert.deepEqual(await blocked.invoke('health'), { ok: { status: 'ok', service: 'ostrelin-desktop' } });
  });

  test('malformed arguments are refused before the gateway is looked at', async () => {
    const outcome = await blocked.invoke('mcp_heartbeat', { identity: { userId: 5, organizationId: 'o' } });
    assert.match(outcome.err, /^invalid args `identity` for command `mcp_heartbeat`: /);
    const missing = await blocked.invoke('mcp_complete', { result: {} });
    assert.match(missing.err, /^invalid args `requestId` for command `mcp_complete`: /);
  });
});
