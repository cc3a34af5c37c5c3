// Benchmark: the gateway (front end scripted through the harness) against the
// MCP SDK's stateless server with the same 29 tools, in the same run.
// "initialize" and "tools/list" are driven by http-load (C++, keep-alive) at 1
// and 16 connections: requests per second and p50/p99. A "tools/call" answered
// at once by the front end is timed sequentially over one connection.
// Usage: node bench.mjs PATH/TO/ostrelin-harness PATH/TO/http-load
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { loadavg, cpus } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { ScriptedFrontEnd, TOKEN } from './frontend.mjs';
import { KeepAliveClient } from './keep-alive-client.mjs';

const harness = process.argv[2];
const httpLoad = process.argv[3];
const LOAD_SECONDS = 2;
const here = fileURLToPath(new URL('.', import.meta.url));
const CALL_ROUNDS = 500;
const WARMUP = 200;

const listBody = '{"jsonrpc":"2.0","id":1,"method":"tools/list"}';
const initializeBody =
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",' +
  '"capabilities":{},"clientInfo":{"name":"bench","version":"1.0.0"}}}';
const callBody = '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_accounts","arguments":{}}}';

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function measure(label, rounds, send) {
  for (let i = 0; i < Math.min(WARMUP, rounds); i++) await send();
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const started = process.hrtime.bigint();
    const response = await send();
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (response.status !== 200) throw new Error(`${label}: status ${response.status}: ${response.body}`);
  }
  times.sort((a, b) => a - b);
  const result = { label, median: percentile(times, 50), p99: percentile(times, 99) };
  console.log(`${label.padEnd(34)} median ${result.median.toFixed(3)} ms   p99 ${result.p99.toFixed(3)} ms   (${rounds} requests)`);
  return result;
}

// Runs http-load with `connections` connections for about LOAD_SECONDS (a
// short first run sizes the real one); returns its JSON line.
function load(folder, port, head, body, connections) {
  const file = join(folder, 'request.http');
  writeFileSync(file, `${head}\r\ncontent-length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
  const run = (requests) =>
    JSON.parse(execFileSync(httpLoad, [String(port), String(connections), String(requests), file], { encoding: 'utf8', timeout: 120_000 }));
  const pilot = run(Math.max(200, connections * 20));
  return run(Math.max(connections * 50, Math.round(pilot.rps * LOAD_SECONDS)));
}

function startSdkServer(toolsFile) {
  const child = spawn(process.execPath, [join(here, 'sdk-server.mjs'), toolsFile], { stdio: ['pipe', 'pipe', 'inherit'] });
  const killer = setTimeout(() => child.kill('SIGKILL'), 10 * 60_000);
  killer.unref();
  const exited = new Promise((resolve) => child.on('exit', resolve));
  // Stopping ends its input and waits for its end.
  const stop = () => {
    clearTimeout(killer);
    child.stdin.end();
    return exited;
  };
  return new Promise((resolve) => {
    createInterface({ input: child.stdout }).once('line', (line) => resolve({ port: Number(line), stop }));
  });
}

const frontEnd = new ScriptedFrontEnd(harness, () => ({ state: 'finished', output: { accounts: [], nextCursor: null } }));
let sdk;
try {
  const port = await frontEnd.start();
  const ours = new KeepAliveClient(port);
  await ours.connect();
  const oursHead = `POST /mcp HTTP/1.1\r\nhost: 127.0.0.1:${port}\r\nauthorization: Bearer ${TOKEN}\r\n` + 'content-type: application/json';
  const send = (body) => () => ours.request(oursHead, body);

  const catalogue = JSON.parse((await send(listBody)()).body).result.tools;
  const toolsFile = join(frontEnd.folder, 'tools.json');
  writeFileSync(toolsFile, JSON.stringify(catalogue));
  sdk = await startSdkServer(toolsFile);
  const theirs = new KeepAliveClient(sdk.port);
  await theirs.connect();
  const sdkHead =
    `POST /mcp HTTP/1.1\r\nhost: 127.0.0.1:${sdk.port}\r\ncontent-type: application/json\r\n` +
    'accept: application/json, text/event-stream';
  const sendSdk = (body) => () => theirs.request(sdkHead, body);

  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (rates and latencies suffer under load)`);
  console.log(
    `${'method'.padEnd(11)} ${'connections'.padStart(11)} ${'server'.padEnd(8)} ${'req/s'.padStart(10)} ` +
      `${'p50 ms'.padStart(9)} ${'p99 ms'.padStart(9)}`,
  );
  const rates = {};
  for (const [method, body] of [
    ['initialize', initializeBody],
    ['tools/list', listBody],
  ]) {
    for (const connections of [1, 16]) {
      for (const [server, serverPort, head] of [
        ['gateway', port, oursHead],
        ['SDK', sdk.port, sdkHead],
      ]) {
        const result = load(frontEnd.folder, serverPort, head, body, connections);
        rates[`${method} ${connections} ${server}`] = result.rps;
        console.log(
          `${method.padEnd(11)} ${String(connections).padStart(11)} ${server.padEnd(8)} ` +
            `${result.rps.toFixed(0).padStart(10)} ${result.p50_ms.toFixed(3).padStart(9)} ${result.p99_ms.toFixed(3).padStart(9)}`,
        );
      }
    }
  }
  const ratio = rates['tools/list 16 gateway'] / rates['tools/list 16 SDK'];
  console.log(`tools/list at 16 connections: gateway ${ratio.toFixed(1)}x the SDK server's requests per second (goal: at least 10x)`);
  const call = await measure('gateway tools/call (front end)', CALL_ROUNDS, send(callBody));
  const sdkCall = await measure('SDK stateless server tools/call', CALL_ROUNDS, sendSdk(callBody));
  console.log(
    `tools/call: gateway with its front end round trip vs the SDK answering in-process: ` +
      `${(sdkCall.median / call.median).toFixed(2)}x at the median`,
  );
  ours.close();
  theirs.close();
} finally {
  await sdk?.stop();
  await frontEnd.stop();
}
