// An HTTP/2 site over TLS for the proxy gateway's tests: Node's http2 server
// with the certificate and key given. It prints its port, then "request" for
// each request it holds unanswered; a line "release" on its input answers
// every request held so far.
import fs from 'node:fs';
import http2 from 'node:http2';
import readline from 'node:readline';

const [cert, key] = process.argv.slice(2);
let held = [];
const server = http2.createSecureServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
server.on('request', (_request, response) => {
  held.push(response);
  process.stdout.write('request\n');
});
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line !== 'release') return;
  for (const response of held) response.end('held');
  held = [];
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`${server.address().port}\n`));
