// recording.js: the page side of a recording. Injected by the worker
// (recording-background.js) into the top document of the recording tab, in
// the extension's own world; it captures what the person does there and
// hands each action to the worker, and shows the control that ends the
// recording. Captured: "click", "fill" (when a text field changes), "select",
// "check" and "pressKey" (Enter). A password field's value is never read:
// its fill carries an issue instead. Only trusted (person-made) events count.

(function () {
  if (globalThis.ostrelinRecorder) return;

  const SENSITIVE_ISSUE = '敏感输入未记录，请填写参数';
  const NAME_LIMIT = 40;
  const CANDIDATE_LIMIT = 5;
  const TEXT_TYPES = new Set([
    '',
    'text',
    'search',
    'email',
    'url',
    'tel',
    'number',
    'password',
    'date',
    'datetime-local',
    'month',
    'week',
    'time',
  ]);
  const CLICKABLE =
    'a, button, input, select, textarea, label, summary, [role=button], [role=link], [role=tab], [role=menuitem], [role=option], [role=checkbox], [onclick]';

  const state = { recordingId: null, control: null };
  // The value last recorded for each text field, so a change already sent (by Enter) is not sent twice.
  const recordedValues = new WeakMap();

  function send(event) {
    if (!state.recordingId) return;
    chrome.runtime
      .sendMessage({ kind: 'recordingEvent', recordingId: state.recordingId, event: { id: crypto.randomUUID(), ...event } })
      .catch(() => {});
  }

  // ---- locating the element -------------------------------------------------

  const unique = (selector) => {
    try {
      return document.querySelectorAll(selector).length === 1;
    } catch (error) {
      return false;
    }
  };

  function attributeSelector(element, name) {
    const value = element.getAttribute(name);
    return value ? `${element.localName}[${name}="${CSS.escape(value)}"]` : null;
  }

  // The element's position under its parent: "tag:nth-of-type(n)" (or the tag alone when it is the only one).
  function step(element) {
    const parent = element.parentElement;
    const tag = element.localName;
    if (!parent) return tag;
    const same = Array.from(parent.children).filter((child) => child.localName === tag);
    return same.length === 1 ? tag : `${tag}:nth-of-type(${same.indexOf(element) + 1})`;
  }

  // A selector that walks down from the nearest ancestor with a unique id (or the root).
  function structuralSelector(element) {
    const steps = [];
    for (let current = element; current && current !== document.documentElement; current = current.parentElement) {
      if (current !== element && current.id && unique(`#${CSS.escape(current.id)}`)) {
        steps.unshift(`#${CSS.escape(current.id)}`);
        return steps.join(' > ');
      }
      steps.unshift(step(current));
    }
    return steps.join(' > ');
  }

  function candidates(element) {
    const found = [];
    if (element.id) found.push(`#${CSS.escape(element.id)}`);
    for (const name of ['data-testid', 'name', 'aria-label', 'placeholder', 'title']) {
      const selector = attributeSelector(element, name);
      if (selector) found.push(selector);
    }
    found.push(structuralSelector(element));
    return [...new Set(found.filter(unique))].slice(0, CANDIDATE_LIMIT);
  }

  function shortText(text) {
    const clean = (text || '').replace(/\s+/g, ' ').trim();
    return clean.length > NAME_LIMIT ? `${clean.slice(0, NAME_LIMIT)}…` : clean;
  }

  // What a person would call the element: its label, then its own texts.
  function nameOf(element) {
    const labelled = element.labels && element.labels.length > 0 ? element.labels[0].innerText : '';
    const own =
      element.getAttribute('aria-label') ||
      labelled ||
      element.getAttribute('placeholder') ||
      element.getAttribute('title') ||
      element.getAttribute('alt');
    if (own) return shortText(own);
    if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) {
      return shortText(element.getAttribute('name') || '');
    }
    return shortText(element.innerText);
  }

  function target(element) {
    const found = candidates(element);
    return { selector: found[0] || structuralSelector(element), path: [], name: nameOf(element), candidates: found };
  }

  // ---- what the person does ---------------------------------------------------

  const isTextField = (element) =>
    element instanceof HTMLTextAreaElement || (element instanceof HTMLInputElement && TEXT_TYPES.has(element.type));
  const isToggle = (element) => element instanceof HTMLInputElement && (element.type === 'checkbox' || element.type === 'radio');
  const ownControl = (node) => state.control !== null && node instanceof Node && state.control.contains(node);

  function recordFill(field) {
    if (field instanceof HTMLInputElement && field.type === 'password') {
      send({ action: 'fill', target: target(field), issue: SENSITIVE_ISSUE });
      return;
    }
    if (recordedValues.get(field) === field.value) return;
    recordedValues.set(field, field.value);
    send({ action: 'fill', target: target(field), value: field.value });
  }

  function onClick(event) {
    if (!event.isTrusted || ownControl(event.target)) return;
    const element = event.target instanceof Element ? event.target.closest(CLICKABLE) || event.target : null;
    if (!element) return;
    // Typing, choosing and toggling are recorded by what they change.
    if (isTextField(element) || isToggle(element) || element instanceof HTMLSelectElement) return;
    if (element instanceof HTMLLabelElement && element.control && (isToggle(element.control) || isTextField(element.control))) return;
    send({ action: 'click', target: target(element), button: event.button === 2 ? 'right' : 'left' });
  }

  function onChange(event) {
    const element = event.target;
    if (!event.isTrusted || ownControl(element)) return;
    if (isToggle(element)) {
      send({ action: 'check', target: target(element), checked: element.checked });
    } else if (element instanceof HTMLSelectElement) {
      const values = Array.from(element.selectedOptions, (option) => option.value);
      send({ action: 'select', target: target(element), values });
    } else if (isTextField(element)) {
      recordFill(element);
    }
  }

  function onKeyDown(event) {
    if (!event.isTrusted || event.key !== 'Enter' || event.isComposing || ownControl(event.target)) return;
    const element = event.target instanceof Element ? event.target : document.body;
    // The text typed so far comes first; the change the Enter may cause is then known.
    if (isTextField(element)) recordFill(element);
    send({ action: 'pressKey', target: target(element), key: 'Enter' });
  }

  // ---- the control that ends the recording --------------------------------------

  function showControl() {
    if (state.control) return;
    const host = document.createElement('ostrelin-recording-control');
    host.style.cssText = 'all:initial;';
    const root = host.attachShadow({ mode: 'open' });
    const panel = document.createElement('div');
    panel.setAttribute('role', 'region');
    panel.setAttribute('aria-label', 'Ostrelin 录制');
    panel.style.cssText =
      'position:fixed;right:16px;bottom:16px;z-index:2147483647;display:flex;gap:8px;align-items:center;padding:8px 12px;' +
      'border-radius:8px;background:#141b2d;color:#fff;font:13px system-ui,sans-serif;box-shadow:0 8px 24px rgba(16,24,40,.24);';
    const label = document.createElement('span');
    label.textContent = '● 正在录制';
    const end = document.createElement('button');
    end.type = 'button';
    end.textContent = '结束录制';
    end.style.cssText = 'border:0;border-radius:6px;padding:4px 10px;background:#c92a2a;color:#fff;font:inherit;cursor:pointer;';
    end.addEventListener('click', (event) => {
      if (!event.isTrusted) return;
      end.disabled = true;
      end.textContent = '正在结束…';
      chrome.runtime.sendMessage({ kind: 'recordingEnd', recordingId: state.recordingId }).catch(() => {});
    });
    panel.append(label, end);
    root.append(panel);
    document.documentElement.append(host);
    state.control = host;
  }

  function stop() {
    state.recordingId = null;
    if (state.control) state.control.remove();
    state.control = null;
  }

  document.addEventListener('click', onClick, true);
  document.addEventListener('change', onChange, true);
  document.addEventListener('keydown', onKeyDown, true);

  globalThis.ostrelinRecorder = {
    // Starts (or continues) recording this document for the recording id.
    start(recordingId) {
      state.recordingId = recordingId;
      showControl();
      return true;
    },
    stop,
  };
})();
