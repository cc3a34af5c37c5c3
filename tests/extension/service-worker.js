// Service worker of the automation extension. The session copy that the
// desktop program writes puts `globalThis.ostrelinPairingNonce` in front of
// this file; the worker presents it to the desktop program through the
// native-messaging host.
const HOST_NAME = "com.ostrelin.automation";

function pair() {
  const nonce = globalThis.ostrelinPairingNonce;
  if (typeof nonce !== "string" || nonce.length === 0) return;
  const port = chrome.runtime.connectNative(HOST_NAME);
  port.onDisconnect.addListener(() => {
    globalThis.ostrelinHostPort = null;
  });
  port.postMessage({ kind: "hello", nonce });
  globalThis.ostrelinHostPort = port;
}

chrome.runtime.onInstalled.addListener(() => {});
pair();
