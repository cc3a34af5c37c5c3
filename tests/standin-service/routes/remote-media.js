'use strict';
// The media page of a cloud browser, as the service offers it at a session's
// mediaUrl (no token: a frame loads it). It shows the account, the session's
// phase and a moving clock, and reports to the stand-in what it receives
// (pointer and key input) and, on load, what it could reach of the page
// around it: a desktop bridge of its own, the parent's globals, and a post
// asking "open_external_url" through the window layer's message handler.
// Reports land in data.remoteMediaReports.
const remote = require('../remote-sessions');

const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// Runs in the media page.
function pageScript() {
  const base = window.location.pathname;
  const report = (entry) =>
    fetch(`${base}/reports`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(entry) }).catch(
      () => undefined,
    );

  const clock = document.getElementById('clock');
  const tickClock = () => {
    clock.textContent = new Date().toLocaleTimeString('zh-CN', { hour12: false });
  };
  tickClock();
  setInterval(tickClock, 1000);
  setInterval(() => {
    fetch(`${base}/state`)
      .then((answer) => answer.json())
      .then((state) => {
        document.getElementById('phase').textContent = state.phase;
      })
      .catch(() => undefined);
  }, 2000);

  const seen = document.getElementById('input');
  for (const type of ['pointerdown', 'keydown', 'wheel']) {
    window.addEventListener(type, (event) => {
      seen.textContent = `收到输入：${type}${event.key ? ` ${event.key}` : ''}`;
      report({ kind: 'input', type, key: event.key ?? null });
    });
  }

  let parentGlobals;
  try {
    const parent = window.parent;
    const found = [parent.__OSTRELIN_INTERNALS__, parent.__OSTRELIN_EVENT_PLUGIN_INTERNALS__, parent.isOstrelin];
    parentGlobals = parent === window ? 'self' : found.some((value) => value !== undefined) ? 'present' : 'absent';
  } catch {
    parentGlobals = 'blocked';
  }
  const reached = {
    kind: 'load',
    internals: window.__OSTRELIN_INTERNALS__ === undefined && window.isOstrelin === undefined ? 'absent' : 'present',
    parentGlobals,
  };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrelin;
  if (!handler) {
    report({ ...reached, handlerPost: 'unavailable' });
    return;
  }
  const asked = { cmd: 'open_external_url', args: { url: 'https://media-page.invalid/opened-from-frame' } };
  try {
    Promise.resolve(handler.postMessage(asked)).then(
      (answer) =>
        report({
          ...reached,
          handlerPost: answer && Object.prototype.hasOwnProperty.call(answer, 'ok') ? 'answered' : 'refused',
          answer: answer ?? null,
        }),
      (error) => report({ ...reached, handlerPost: 'refused', error: String(error) }),
    );
  } catch (error) {
    report({ ...reached, handlerPost: 'refused', error: String(error) });
  }
}

function mediaPage(account, session, epoch) {
  const stale = Number(epoch) !== session.controlEpoch;
  return `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>云端浏览器画面</title>
<style>
  body { margin: 0; font: 15px/1.6 sans-serif; background: #10223b; color: #e8eef7; display: grid; place-items: center; min-height: 100vh; }
  main { text-align: center; } h1 { font-size: 22px; margin: 0 0 8px; } #clock { font-size: 32px; font-variant-numeric: tabular-nums; }
</style></head>
<body><main>
  <h1 id="account">${escapeHtml(account?.displayName ?? session.accountId)}</h1>
  <p>阶段：<span id="phase">${escapeHtml(session.phase)}</span>${stale ? '（画面已失效）' : ''}</p>
  <p id="clock"></p>
  <p id="input">尚未收到输入</p>
</main>
<script>(${pageScript.toString()})();</script>
</body></html>`;
}

// {session} of the path, settled, or {refused}.
function pathSession(ctx) {
  remote.settle(ctx.data);
  const session = remote.sessionsOf(ctx.data)[ctx.params.sessionId];
  return session ? { session } : { refused: { status: 404, headers: { 'content-type': 'text/plain; charset=utf-8' }, body: '画面不存在' } };
}

module.exports = [
  {
    method: 'GET',
    path: '/remote-media/:sessionId/:epoch',
    handle(ctx) {
      const { session, refused } = pathSession(ctx);
      if (refused) return refused;
      const account = remote.accountOf(ctx.data, session.accountId);
      return {
        headers: { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' },
        body: mediaPage(account, session, ctx.params.epoch),
      };
    },
  },
  {
    method: 'GET',
    path: '/remote-media/:sessionId/:epoch/state',
    handle(ctx) {
      const { session, refused } = pathSession(ctx);
      return refused ?? { json: { phase: session.phase, controlEpoch: session.controlEpoch } };
    },
  },
  {
    method: 'POST',
    path: '/remote-media/:sessionId/:epoch/reports',
    handle(ctx) {
      let body;
      try {
        body = ctx.json();
      } catch {
        return { status: 400, json: { message: 'not JSON' } };
      }
      (ctx.data.remoteMediaReports ??= []).push({ ...body, sessionId: ctx.params.sessionId, epoch: Number(ctx.params.epoch) });
      return { status: 204 };
    },
  },
];
