// recording-background.js: the worker side of a recording. The node
// "recording.arm" {"recordingId"} starts recording the active tab: every
// http(s) page it shows gets recording.js and its actions; a page the tab
// navigates to is itself recorded as "navigate". The actions go to the
// desktop program in "recordingBatch" messages of at most 100 events, one
// batch at a time, each sent again until the program acknowledges it "ok"
// ("recordingAck"). The control in the page ends the recording: the last
// batch is marked "finished". When the tab shows the browser's error page (the
// page could not be opened) the recording stops, unfinished, and the step of
// that page carries the issue "页面无法打开"; when that is so at arming, the
// node fails with "page_unavailable".

(function () {
  const BATCH_LIMIT = 100;
  // Actions are gathered this long before a batch goes out.
  const GATHER_MS = 300;
  // An unanswered or refused batch goes out again after this long (doubling up to the cap).
  const RESEND_FIRST_MS = 1000;
  const RESEND_CAP_MS = 8000;
  const PAGE_FILES = ['recording.js'];

  // The recording under way (one per browser session), or null.
  let recording = null;
  let link = { send: () => {}, sessionId: () => null };
  let nextBatch = 1;

  const isWebPage = (url) => typeof url === 'string' && /^https?:\/\//i.test(url);

  function newRecording(recordingId, tabId) {
    return {
      recordingId,
      tabId,
      pending: [],
      // {batchId, events, finished} until acknowledged.
      inFlight: null,
      ending: false,
      done: false,
      gatherTimer: null,
      resendTimer: null,
      resendMs: RESEND_FIRST_MS,
    };
  }

  function sendBatch(entry) {
    const batch = entry.inFlight;
    link.send({
      kind: 'recordingBatch',
      sessionId: link.sessionId(),
      recordingId: entry.recordingId,
      batchId: batch.batchId,
      events: batch.events,
      finished: batch.finished,
    });
    clearTimeout(entry.resendTimer);
    entry.resendTimer = setTimeout(() => {
      entry.resendMs = Math.min(entry.resendMs * 2, RESEND_CAP_MS);
      if (entry.inFlight === batch) sendBatch(entry);
    }, entry.resendMs);
  }

  // Sends the next batch when none is waiting for its acknowledgement.
  function flush(entry) {
    clearTimeout(entry.gatherTimer);
    entry.gatherTimer = null;
    if (entry.inFlight || entry.done) return;
    const events = entry.pending.splice(0, BATCH_LIMIT);
    const finished = entry.ending && entry.pending.length === 0;
    if (events.length === 0 && !finished) return;
    entry.inFlight = { batchId: nextBatch++, events, finished };
    sendBatch(entry);
  }

  function gather(entry) {
    if (entry.pending.length >= BATCH_LIMIT) flush(entry);
    else if (!entry.gatherTimer) entry.gatherTimer = setTimeout(() => flush(entry), GATHER_MS);
  }

  function record(entry, event) {
    if (entry.ending) return;
    entry.pending.push(event);
    gather(entry);
  }

  function acknowledge(message) {
    const entry = recording;
    if (!entry || !entry.inFlight || message.batchId !== entry.inFlight.batchId) return;
    if (message.ok !== true) return; // sent again by its timer
    clearTimeout(entry.resendTimer);
    entry.resendMs = RESEND_FIRST_MS;
    const sent = entry.inFlight;
    entry.inFlight = null;
    if (sent.finished || entry.abandoned) {
      entry.done = true;
      return;
    }
    flush(entry);
  }

  // Runs recording.js in the tab's top document and starts it: "started", or
  // "error_page" when the tab shows the browser's error page, or "unavailable".
  async function startInTab(entry) {
    try {
      await chrome.scripting.executeScript({ target: { tabId: entry.tabId }, files: PAGE_FILES });
      const [frame] = await chrome.scripting.executeScript({
        target: { tabId: entry.tabId },
        func: (recordingId) => globalThis.ostrelinRecorder.start(recordingId),
        args: [entry.recordingId],
      });
      return frame && frame.result ? 'started' : 'unavailable';
    } catch (error) {
      return /error page/i.test(String(error && error.message)) ? 'error_page' : 'unavailable';
    }
  }

  // The tab shows the browser's error page for `url`: the recording stops
  // unfinished, its step for that page saying why.
  function abandon(entry, url) {
    let step = entry.pending.findLast((event) => event.action === 'navigate' && event.url === url);
    if (!step) {
      step = { id: crypto.randomUUID(), action: 'navigate', url };
      entry.pending.push(step);
    }
    step.issue = '页面无法打开';
    entry.abandoned = true;
    flush(entry);
  }

  async function stopInTab(entry) {
    try {
      await chrome.scripting.executeScript({
        target: { tabId: entry.tabId },
        func: () => globalThis.ostrelinRecorder && globalThis.ostrelinRecorder.stop(),
      });
    } catch (error) {
      // The page is gone: nothing shows the control any more.
    }
  }

  function end(entry) {
    if (entry.ending) return;
    entry.ending = true;
    flush(entry);
    stopInTab(entry);
  }

  async function activeTab() {
    const [focused] = await chrome.tabs.query({ active: true, lastFocusedWindow: true });
    if (focused) return focused;
    const [any] = await chrome.tabs.query({ active: true });
    return any || null;
  }

  // "recording.arm": answers "finished" once the active tab records (a page
  // that is not a web page starts recording when the tab reaches one).
  async function arm(node) {
    const { finished, failed } = globalThis.ostrelinStep;
    const recordingId = node.config && node.config.recordingId;
    if (typeof recordingId !== 'string' || recordingId === '') return failed('invalid_config', 'recording.arm needs config.recordingId');
    if (recording && !recording.done && !recording.ending && !recording.abandoned && recording.recordingId !== recordingId) {
      return failed('recording_active', 'another recording is under way in this browser');
    }
    const tab = await activeTab();
    if (!tab) return failed('no_active_tab', 'no tab to record');
    if (recording) {
      clearTimeout(recording.gatherTimer);
      clearTimeout(recording.resendTimer);
    }
    const entry = newRecording(recordingId, tab.id);
    recording = entry;
    if (isWebPage(tab.url)) {
      record(entry, { id: crypto.randomUUID(), action: 'navigate', url: tab.url });
      const started = await startInTab(entry);
      if (started === 'error_page') {
        abandon(entry, tab.url);
        return failed('page_unavailable', `the page could not be opened: ${tab.url}`);
      }
      if (started !== 'started') {
        recording = null;
        return failed('recording_unavailable', 'the page of the active tab cannot be recorded');
      }
    }
    return finished({ recordingId });
  }

  chrome.runtime.onMessage.addListener((message, sender) => {
    const entry = recording;
    if (!entry || entry.done || !message || message.recordingId !== entry.recordingId) return;
    // Only the recording tab's top document speaks for the recording.
    if (sender.id !== chrome.runtime.id || !sender.tab || sender.tab.id !== entry.tabId || sender.frameId !== 0) return;
    if (message.kind === 'recordingEvent' && message.event && typeof message.event === 'object') {
      record(entry, message.event);
    } else if (message.kind === 'recordingEnd') {
      end(entry);
    }
  });

  chrome.tabs.onUpdated.addListener((tabId, change, tab) => {
    const entry = recording;
    if (!entry || entry.ending || tabId !== entry.tabId) return;
    if (typeof change.url === 'string' && isWebPage(change.url))
      record(entry, { id: crypto.randomUUID(), action: 'navigate', url: change.url });
    if (change.status === 'complete' && isWebPage(tab.url) && !entry.abandoned) {
      startInTab(entry).then((started) => {
        if (started === 'error_page' && recording === entry && !entry.ending) abandon(entry, tab.url);
      });
    }
  });

  chrome.tabs.onRemoved.addListener((tabId) => {
    const entry = recording;
    // What was recorded still goes out; the recording stays unfinished.
    if (entry && tabId === entry.tabId && !entry.ending) flush(entry);
  });

  globalThis.ostrelinRecording = {
    // How batches reach the desktop program: send(message) and the paired session's id.
    attach(sendMessage, sessionId) {
      link = { send: sendMessage, sessionId };
    },
    acknowledge,
    nodes: { 'recording.arm': arm },
  };
})();
