// One HTTP request with exactly the given headers (node:http lets a test set
// Host and Origin), over an optional keep-alive agent.
import http from 'node:http';

export function rawRequest({ port, method = 'POST', path = '/mcp', headers = {}, body = '', agent }) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path, headers, agent, setHost: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString('utf8') }),
      );
    });
    request.setTimeout(30_000, () => request.destroy(new Error('request timed out')));
    request.on('error', reject);
    request.end(body);
  });
}
