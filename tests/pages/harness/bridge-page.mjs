// The page side of the fake desktop bridge, run by addInitScript before any
// page script: the same objects the window layer injects (invoke, callbacks,
// the event registry, the desktop flag), in the top frame only. Every
// invocation goes to the test through the exposed function `binding`, which
// answers {ok: value} or {err: rejection}.
export function installFakeBridge({ binding, label }) {
  if (window.top !== window) return;
  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(callback, once) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }
  function invoke(cmd, args) {
    return window[binding](String(cmd), args === undefined ? {} : args).then((answer) => {
      if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
      throw answer.err;
    });
  }

  const listeners = {};
  const eventInternals = Object.freeze({
    registerListener(event, eventId, handlerId) {
      (listeners[event] = listeners[event] || {})[eventId] = handlerId;
    },
    unregisterListener(event, eventId) {
      const byId = listeners[event];
      if (!byId || !(eventId in byId)) return;
      unregisterCallback(byId[eventId]);
      delete byId[eventId];
    },
  });

  Object.defineProperty(window, '__OSTRELIN_INTERNALS__', {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      runCallback,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label }),
        currentWebview: Object.freeze({ label }),
      }),
    }),
  });
  Object.defineProperty(window, '__OSTRELIN_EVENT_PLUGIN_INTERNALS__', { value: eventInternals });
  Object.defineProperty(window, 'isOstrelin', { value: true });
}
