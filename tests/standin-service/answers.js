'use strict';
// Writes one answer (queued by a test or made by a route) and records how it
// went in `record.answer`: "sending", then "completed", "aborted" (the client
// went away before the end) or "dropped" (closed on purpose).
//
// An answer: { status = 200, headers = {}, body (text) | json (any value) |
// bodyBase64 | bodyBytes (that many filler bytes), chunked (no Content-Length),
// declaredLength (a Content-Length other than the real one), delayMs (wait
// before answering), drop (close the connection without answering),
// dropAfterBytes (close after sending that many body bytes), chunkDelayMs
// (pause after each body chunk of 64 KiB) }.
const CHUNK = 64 * 1024;

function answerBody(answer, headers) {
  if (answer.json !== undefined) {
    if (!Object.keys(headers).some((name) => name.toLowerCase() === 'content-type')) {
      headers['content-type'] = 'application/json';
    }
    return Buffer.from(JSON.stringify(answer.json));
  }
  if (answer.bodyBase64 !== undefined) return Buffer.from(answer.bodyBase64, 'base64');
  if (answer.body !== undefined) return Buffer.from(String(answer.body), 'utf8');
  return null;
}

function writeChunk(res, chunk) {
  return new Promise((resolve) => {
    if (res.write(chunk)) return resolve(true);
    const done = (ok) => {
      res.off('drain', onDrain);
      res.off('close', onClose);
      resolve(ok);
    };
    const onDrain = () => done(true);
    const onClose = () => done(false);
    res.on('drain', onDrain);
    res.on('close', onClose);
  });
}

async function sendAnswer(req, res, answer, record) {
  if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
  if (answer.drop) {
    record.answer = { state: 'dropped', bytesSent: 0 };
    req.socket.destroy();
    return;
  }
  const status = answer.status ?? 200;
  const headers = { ...(answer.headers ?? {}) };
  const body = answerBody(answer, headers);
  const length = body ? body.length : (answer.bodyBytes ?? 0);
  if (!answer.chunked) headers['content-length'] = String(answer.declaredLength ?? length);
  const outcome = { status, state: 'sending', bytesSent: 0 };
  record.answer = outcome;
  res.on('finish', () => {
    if (outcome.state === 'sending') outcome.state = 'completed';
  });
  res.on('close', () => {
    if (outcome.state === 'sending') outcome.state = 'aborted';
  });
  res.writeHead(status, headers);
  const filler = body ? null : Buffer.alloc(CHUNK, 'x');
  const stopAt = answer.dropAfterBytes ?? Infinity;
  while (outcome.bytesSent < length && outcome.state === 'sending') {
    const size = Math.min(CHUNK, length - outcome.bytesSent, stopAt - outcome.bytesSent);
    if (size <= 0) break;
    const chunk = body ? body.subarray(outcome.bytesSent, outcome.bytesSent + size) : filler.subarray(0, size);
    if (!(await writeChunk(res, chunk))) return;
    outcome.bytesSent += size;
    if (answer.chunkDelayMs && outcome.bytesSent < length) {
      await new Promise((resolve) => setTimeout(resolve, answer.chunkDelayMs));
    }
  }
  if (outcome.bytesSent >= stopAt) {
    outcome.state = 'dropped';
    req.socket.end(); // what was written still arrives, then the connection closes
    return;
  }
  res.end();
}

module.exports = { sendAnswer };
