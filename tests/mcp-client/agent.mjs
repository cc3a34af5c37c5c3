#!/usr/bin/env node
// An agent: the official MCP client over Streamable HTTP, configured from the
// connection data the desktop's "连接 AI 工具" page shows, making tool calls
// one after another on one connection. The calls come on standard input (a
// long run of them does not fit in one argument):
//   echo '{"url": ..., "headers": {...}, "calls": [{"name", "arguments"}, ...]}' | node agent.mjs
// Prints one JSON line: per call {"result"} or {"error": {"code", "message"}}.
// A connection that is refused answers every call with that error.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

let input = '';
for await (const chunk of process.stdin) input += chunk;
const { url, headers, calls } = JSON.parse(input);
// A transport failure ("fetch failed") names its reason only in its cause.
const described = (error) => String(error?.message ?? error) + (error?.cause ? ` (${described(error.cause)})` : '');
const failure = (error) => ({ error: { code: error.code ?? null, message: described(error) } });

const client = new Client({ name: 'ostrelin-window-agent', version: '1.0.0' });
const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
const answers = [];
try {
  await client.connect(transport);
  for (const call of calls) {
    try {
      answers.push({ result: await client.callTool(call, undefined, { timeout: 170_000 }) });
    } catch (error) {
      answers.push(failure(error));
    }
  }
} catch (error) {
  while (answers.length < calls.length) answers.push(failure(error));
} finally {
  await client.close().catch(() => undefined);
}
process.stdout.write(`${JSON.stringify(answers)}\n`);
