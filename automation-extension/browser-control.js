// browser-control.js: the browser node types, run in the active tab. Element
// steps find their element by "selector" or "target" in the top document
// ("requireUnique" refuses several matches) and never wait past the command's
// "deadlineAt" nor the node's own "timeoutMs".

(function () {
  const POLL_MS = 100;
  // When a command carries no readable deadline.
  const DEFAULT_BUDGET_MS = 30000;
  const PAGE_FILES = ['locator.js', 'browser-page.js'];
  const WAIT_CONDITIONS = {
    exists: (probe) => probe.count > 0,
    visible: (probe) => probe.count > 0 && probe.visible,
    hidden: (probe) => probe.count === 0 || !probe.visible,
    absent: (probe) => probe.count === 0,
  };

  class DeadlinePassed extends Error {}

  const step = {
    finished(output) {
      return { state: 'finished', output, errorCode: null, message: null };
    },
    failed(errorCode, message) {
      return { state: 'failed', output: {}, errorCode, message };
    },
    // The time (ms since the epoch) a node must be answered by.
    deadlineOf(config, deadlineAt) {
      const now = Date.now();
      const at = typeof deadlineAt === 'string' && deadlineAt !== '' ? Date.parse(deadlineAt) : NaN;
      let end = Number.isFinite(at) ? at : now + DEFAULT_BUDGET_MS;
      const own = config && config.timeoutMs;
      if (typeof own === 'number' && Number.isFinite(own) && own >= 0) end = Math.min(end, now + own);
      return end;
    },
    beforeDeadline(promise, deadline) {
      let timer;
      const passed = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new DeadlinePassed('deadline passed')), Math.max(0, deadline - Date.now()));
      });
      return Promise.race([promise, passed]).finally(() => clearTimeout(timer));
    },
    isDeadline(error) {
      return error instanceof DeadlinePassed;
    },
    // What a node type this extension does not act on answers: the node as
    // the program sent it (an upload's asset put back into its config) and
    // the command's deadline, so tests see what the sender asked for.
    echo(node, deadlineAt, asset) {
      const sent = asset === null || asset === undefined ? node : { ...node, config: { ...(node.config || {}), assetsJson: asset } };
      return step.finished({ node: sent, deadlineAt });
    },
  };

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const messageOf = (error) => String(error && error.message ? error.message : error);

  async function activeTab() {
    const [tab] = await chrome.tabs.query({ active: true });
    return tab || chrome.tabs.create({ url: 'about:blank' });
  }

  // One call of the page side; throws when the page cannot be reached (yet).
  async function pageStep(tabId, request, deadline) {
    await step.beforeDeadline(chrome.scripting.executeScript({ target: { tabId }, files: PAGE_FILES }), deadline);
    const [frame] = await step.beforeDeadline(
      chrome.scripting.executeScript({ target: { tabId }, func: (r) => globalThis.ostrelinPageStep(r), args: [request] }),
      deadline,
    );
    if (!frame || !frame.result) throw new Error('the page gave no answer');
    return frame.result;
  }

  // Probes until `settled` holds, a probe refuses the step ({code}), or the
  // deadline passes (null). A page that is loading or gone is probed again.
  async function probeUntil(tabId, request, deadline, settled) {
    for (;;) {
      try {
        const probe = await pageStep(tabId, { ...request, action: 'probe' }, deadline);
        if (probe.code || settled(probe)) return probe;
      } catch (error) {
        // Not reachable yet: try again while time remains.
      }
      if (Date.now() + POLL_MS >= deadline) return null;
      await sleep(POLL_MS);
    }
  }

  function locatorRequest(node) {
    const config = node.config || {};
    const selector = globalThis.ostrelinLocatorSelector(config);
    return selector === null ? null : { selector, requireUnique: config.requireUnique === true };
  }

  // Waits for the element, then acts on it exactly once.
  async function elementAction(node, deadlineAt, action, extra) {
    const locator = locatorRequest(node);
    if (!locator) return step.failed('invalid_config', `${node.type} needs config.selector or config.target`);
    const deadline = step.deadlineOf(node.config, deadlineAt);
    const tab = await activeTab();
    const probe = await probeUntil(tab.id, locator, deadline, (p) => p.count > 0);
    if (!probe) return step.failed('element_not_found', `no element matches ${locator.selector}`);
    if (probe.code) return step.failed(probe.code, probe.message);
    let answer;
    try {
      answer = await pageStep(tab.id, { ...locator, ...extra, action }, deadline);
    } catch (error) {
      if (step.isDeadline(error)) return step.failed('timeout', `${node.type} ran past its deadline`);
      return step.failed('page_unavailable', messageOf(error));
    }
    if (answer.code) return step.failed(answer.code, answer.message);
    if (answer.count === 0) return step.failed('element_not_found', `${locator.selector} left the page`);
    return step.finished(answer.output);
  }

  function loaded(tabId) {
    let listener;
    const done = new Promise((resolve) => {
      listener = (id, change) => {
        if (id === tabId && change.status === 'complete') resolve();
      };
      chrome.tabs.onUpdated.addListener(listener);
    });
    return { done, stop: () => chrome.tabs.onUpdated.removeListener(listener) };
  }

  async function pageTitle(tabId, deadline) {
    try {
      const [frame] = await step.beforeDeadline(
        chrome.scripting.executeScript({ target: { tabId }, func: () => document.title }),
        deadline,
      );
      return frame ? frame.result : '';
    } catch (error) {
      return '';
    }
  }

  function webAddress(text) {
    try {
      const url = new URL(text);
      return url.protocol === 'http:' || url.protocol === 'https:';
    } catch (error) {
      return false;
    }
  }

  // The files of an upload: a non-empty list of {dataUrl, filename}.
  function uploadAssets(text) {
    let assets;
    try {
      assets = JSON.parse(text);
    } catch (error) {
      return null;
    }
    const valid = (asset) =>
      asset &&
      typeof asset.dataUrl === 'string' &&
      asset.dataUrl.startsWith('data:') &&
      typeof asset.filename === 'string' &&
      asset.filename !== '';
    return Array.isArray(assets) && assets.length > 0 && assets.every(valid)
      ? assets.map((asset) => ({ dataUrl: asset.dataUrl, filename: asset.filename }))
      : null;
  }

  const nodes = {
    async 'browser.navigate'(node, deadlineAt) {
      const url = node.config && node.config.url;
      if (typeof url !== 'string' || !webAddress(url))
        return step.failed('invalid_config', 'browser.navigate needs an http or https config.url');
      const deadline = step.deadlineOf(node.config, deadlineAt);
      const tab = await activeTab();
      const load = loaded(tab.id);
      try {
        await step.beforeDeadline(
          chrome.tabs.update(tab.id, { url }).then(() => load.done),
          deadline,
        );
      } catch (error) {
        if (step.isDeadline(error)) return step.failed('timeout', `${url} did not load in time`);
        return step.failed('navigation_failed', messageOf(error));
      } finally {
        load.stop();
      }
      const current = await chrome.tabs.get(tab.id);
      return step.finished({ url: current.url, title: await pageTitle(tab.id, deadline) });
    },
    async 'browser.wait'(node, deadlineAt) {
      const locator = locatorRequest(node);
      if (!locator) return step.failed('invalid_config', 'browser.wait needs config.selector or config.target');
      const raw = node.config.condition;
      const name = raw === undefined || raw === null ? 'exists' : typeof raw === 'string' ? raw : raw.type;
      const settled = Object.hasOwn(WAIT_CONDITIONS, name) ? WAIT_CONDITIONS[name] : null;
      if (!settled) return step.failed('unsupported_condition', `browser.wait cannot wait for ${JSON.stringify(name)}`);
      const deadline = step.deadlineOf(node.config, deadlineAt);
      const tab = await activeTab();
      const probe = await probeUntil(tab.id, locator, deadline, settled);
      if (!probe) return step.failed('timeout', `${locator.selector} is not ${name} in time`);
      if (probe.code) return step.failed(probe.code, probe.message);
      return step.finished({});
    },
    'browser.click': (node, deadlineAt) => elementAction(node, deadlineAt, 'click', {}),
    'browser.fill': (node, deadlineAt) => elementAction(node, deadlineAt, 'fill', { value: node.config && node.config.value }),
    'browser.read': (node, deadlineAt) => elementAction(node, deadlineAt, 'read', {}),
    async 'browser.exists'(node, deadlineAt) {
      const locator = locatorRequest(node);
      if (!locator) return step.failed('invalid_config', 'browser.exists needs config.selector or config.target');
      const tab = await activeTab();
      const probe = await probeUntil(tab.id, locator, step.deadlineOf(node.config, deadlineAt), () => true);
      if (!probe) return step.failed('timeout', 'the page could not be read in time');
      if (probe.code) return step.failed(probe.code, probe.message);
      return step.finished({ exists: probe.count > 0 });
    },
    async 'browser.screenshot'(node, deadlineAt) {
      const tab = await activeTab();
      try {
        const dataUrl = await step.beforeDeadline(
          chrome.tabs.captureVisibleTab(tab.windowId, { format: 'png' }),
          step.deadlineOf(node.config, deadlineAt),
        );
        return step.finished({ dataUrl });
      } catch (error) {
        if (step.isDeadline(error)) return step.failed('timeout', 'the screenshot was not taken in time');
        return step.failed('screenshot_failed', messageOf(error));
      }
    },
    async 'browser.upload'(node, deadlineAt, asset) {
      const config = node.config || {};
      const text = asset !== null ? asset : config.assetsJson;
      if (typeof text !== 'string') return step.failed('asset_missing', 'no asset arrived for this upload');
      const assets = uploadAssets(text);
      if (!assets) return step.failed('invalid_assets', "the upload's assets are not a list of {dataUrl, filename}");
      return elementAction(node, deadlineAt, 'upload', { assets });
    },
    async 'browser.javascript'(node, deadlineAt) {
      return globalThis.ostrelinJavascriptStep(node, step.deadlineOf(node.config, deadlineAt), await activeTab(), step);
    },
    // The active tab's address, title and visible text.
    async 'browser.snapshot'(node, deadlineAt) {
      const tab = await activeTab();
      try {
        const [frame] = await step.beforeDeadline(
          chrome.scripting.executeScript({
            target: { tabId: tab.id },
            func: () => ({ url: location.href, title: document.title, text: document.body ? document.body.innerText : '' }),
          }),
          step.deadlineOf(node.config, deadlineAt),
        );
        return step.finished(frame.result);
      } catch (error) {
        if (step.isDeadline(error)) return step.failed('timeout', 'the page could not be read in time');
        return step.failed('page_unavailable', messageOf(error));
      }
    },
    // An agent names the element by a snapshot "ref", which this extension
    // does not make: with a locator of its own the node uploads, else it is
    // echoed like the node types this extension does not act on.
    async 'browser.uploadRef'(node, deadlineAt, asset) {
      return locatorRequest(node) ? nodes['browser.upload'](node, deadlineAt, asset) : step.echo(node, deadlineAt, asset);
    },
  };

  // A command whose deadline has already passed does nothing to the page.
  const guarded = {};
  for (const [type, run] of Object.entries(nodes)) {
    guarded[type] = (node, deadlineAt, asset) =>
      step.deadlineOf({}, deadlineAt) <= Date.now()
        ? step.failed('timeout', `${type} arrived after its deadline`)
        : run(node, deadlineAt, asset);
  }

  globalThis.ostrelinStep = step;
  globalThis.ostrelinBrowserNodes = guarded;
})();
