// Service worker of the automation extension. The session copy that the
// desktop program writes puts `globalThis.ostrelinPairingNonce` in front of
// this file; the worker presents it to the desktop program through the
// native-messaging host, then runs the automation nodes the program sends.
importScripts('locator.js', 'javascript-step.js', 'browser-control.js', 'recording-background.js');

const HOST_NAME = 'com.ostrelin.automation';

const session = { id: null, mediaEnabled: false, port: null };
// Upload asset pieces per command id: { total, pieces: [] }.
const assets = new Map();
// Media requests waiting for their answer, by request id.
const mediaWaiting = new Map();
let nextMediaRequest = 1;

function send(message) {
  if (session.port) session.port.postMessage(message);
}

const { finished, failed, echo } = globalThis.ostrelinStep;

// The text the pieces of a command rebuild, or null when none arrived.
function takeAsset(commandId) {
  const entry = assets.get(commandId);
  assets.delete(commandId);
  if (!entry) return null;
  for (let i = 0; i < entry.total; i += 1) {
    if (typeof entry.pieces[i] !== 'string') throw new Error(`asset piece ${i} of ${entry.total} is missing`);
  }
  return entry.pieces.join('');
}

// Sends one media request and resolves with its answer, matched by request id.
function mediaRequest(request) {
  const requestId = `media-${nextMediaRequest++}`;
  return new Promise((resolve) => {
    mediaWaiting.set(requestId, resolve);
    send({ ...request, kind: 'mediaRequest', sessionId: session.id, requestId });
  });
}

const nodes = {
  ...globalThis.ostrelinBrowserNodes,
  ...globalThis.ostrelinRecording.nodes,
  async 'media.request'(node) {
    return finished(await mediaRequest(node.config || {}));
  },
};

async function execute(message) {
  const node = message.node || {};
  const run = typeof node.type === 'string' && Object.hasOwn(nodes, node.type) ? nodes[node.type] : null;
  let outcome;
  try {
    const asset = takeAsset(message.commandId);
    outcome = run ? await run(node, message.deadlineAt, asset) : echo(node, message.deadlineAt, asset);
  } catch (error) {
    outcome = failed('NODE_ERROR', String(error && error.message ? error.message : error));
  }
  send({ ...outcome, kind: 'result', sessionId: message.sessionId, commandId: message.commandId });
}

function receive(message) {
  switch (message && message.kind) {
    case 'paired':
      session.id = message.sessionId;
      session.mediaEnabled = message.mediaEnabled === true;
      break;
    case 'assetChunk': {
      const entry = assets.get(message.commandId) || { total: message.total, pieces: [] };
      entry.total = message.total;
      entry.pieces[message.index] = message.data;
      assets.set(message.commandId, entry);
      break;
    }
    case 'execute':
      execute(message);
      break;
    case 'recordingAck':
      globalThis.ostrelinRecording.acknowledge(message);
      break;
    case 'mediaResponse': {
      const resolve = mediaWaiting.get(message.requestId);
      if (resolve) {
        mediaWaiting.delete(message.requestId);
        resolve(message);
      }
      break;
    }
    default:
      break;
  }
}

function pair() {
  const nonce = globalThis.ostrelinPairingNonce;
  if (typeof nonce !== 'string' || nonce.length === 0) return;
  const port = chrome.runtime.connectNative(HOST_NAME);
  port.onMessage.addListener(receive);
  port.onDisconnect.addListener(() => {
    session.port = null;
    globalThis.ostrelinHostPort = null;
  });
  session.port = port;
  globalThis.ostrelinHostPort = port;
  port.postMessage({ kind: 'hello', nonce });
}

globalThis.ostrelinRecording.attach(send, () => session.id);
chrome.runtime.onInstalled.addListener(() => {});
pair();
