// Benchmark: "tools/list" and a "tools/call" answered at once, sequential over
// one keep-alive connection, against the gateway (front end scripted through
// the harness) and against the MCP SDK's stateless server with the same 29
// tools, in the same run. Usage: node bench.mjs PATH/TO/ostrelin-harness
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { ScriptedFrontEnd, TOKEN } from './frontend.mjs';
import { KeepAliveClient } from './keep-alive-client.mjs';

const harness = process.argv[2];
const here = fileURLToPath(new URL('.', import.meta.url));
const LIST_ROUNDS = 3000;
const CALL_ROUNDS = 500;
const WARMUP = 200;

const listBody = '{"jsonrpc":"2.0","id":1,"method":"tools/list"}';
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

function startSdkServer(toolsFile) {
  const child = spawn(process.execPath, [join(here, 'sdk-server.mjs'), toolsFile], { stdio: ['pipe', 'pipe', 'inherit'] });
  const killer = setTimeout(() => child.kill('SIGKILL'), 10 * 60_000);
  killer.unref();
  const exited = new Promise((resolve) => child.on('exit', resolve));
  // Stopping ends its input and waits for its end.
  const stop = () => { clearTimeout(killer); child.stdin.end(); return exited; };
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
  const oursHead = `POST /mcp HTTP/1.1\r\nhost: 127.0.0.1:${port}\r\nauthorization: Bearer ${TOKEN}\r\n` +
                   'content-type: application/json';
  const send = (body) => () => ours.request(oursHead, body);

  const catalogue = JSON.parse((await send(listBody)()).body).result.tools;
  const toolsFile = join(frontEnd.folder, 'tools.json');
  writeFileSync(toolsFile, JSON.stringify(catalogue));
  sdk = await startSdkServer(toolsFile);
  const theirs = new KeepAliveClient(sdk.port);
  await theirs.connect();
  const sdkHead = `POST /mcp HTTP/1.1\r\nhost: 127.0.0.1:${sdk.port}\r\ncontent-type: application/json\r\n` +
                  'accept: application/json, text/event-stream';
  const sendSdk = (body) => () => theirs.request(sdkHead, body);

  const list = await measure('gateway tools/list', LIST_ROUNDS, send(listBody));
  const sdkList = await measure('SDK stateless server tools/list', LIST_ROUNDS, sendSdk(listBody));
  const call = await measure('gateway tools/call (front end)', CALL_ROUNDS, send(callBody));
  const sdkCall = await measure('SDK stateless server tools/call', CALL_ROUNDS, sendSdk(callBody));
  console.log(`tools/list: gateway is ${(sdkList.median / list.median).toFixed(1)}x faster than the SDK server at the median ` +
              `(${(sdkList.p99 / list.p99).toFixed(1)}x at p99); goal: median under 0.5 ms and at least 10x`);
  console.log(`tools/call: gateway with its front end round trip vs the SDK answering in-process: ` +
              `${(sdkCall.median / call.median).toFixed(2)}x at the median`);
  ours.close();
  theirs.close();
} finally {
  await sdk?.stop();
  await frontEnd.stop();
}
