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
//
// The program keeps at most 2000 events and 1,000,000 bytes of a recording,
// and refuses a batch that would go past either for good, as it does a batch
// it cannot read. Sending such a batch again changes nothing: the recording
// ends there instead, with what was stored and a last step that says why
// (its issue), marked finished. The worker stops at 1999 events of its own,
// so that last step always has its place; a refusal for the size ends the
// recording when it comes, and the program keeps the place of that last step
// beyond its byte limit. Other refusals (the program could not write the
// file) are sent again.

(function () {
  const BATCH_LIMIT = 100;
  // Actions are gathered this long before a batch goes out.
  const GATHER_MS = 300;
  // An unanswered or refused batch goes out again after this long (doubling up to the cap).
  const RESEND_FIRST_MS = 1000;
  const RESEND_CAP_MS = 8000;
  const PAGE_FILES = ['recording.js'];
  // The most events the program keeps of one recording.
  const EVENT_LIMIT = 2000;
  const LIMIT_ISSUE = '录制已达上限，之后的操作未记录';
  const REFUSED_ISSUE = '录制内容无法保存，之后的操作未记录';
  // The program's refusals of a batch that no resend can change, and the issue each ends the recording with.
  const FINAL_REFUSALS = new Map([
    ['too many events', LIMIT_ISSUE],
    ['recording size limit reached', LIMIT_ISSUE],
    ['invalid events', REFUSED_ISSUE],
    ['batch too large', REFUSED_ISSUE],
    ['invalid event id', REFUSED_ISSUE],
    ['invalid recording path', REFUSED_ISSUE],
  ]);
  // The program holds another recording under this id, or this one is already finished: nothing can be added.
  const GONE_REFUSALS = new Set(['recording mismatch', 'recording already finished']);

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
      // Events recorded so far, sent or not.
      counted: 0,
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

  const endStep = (issue) => ({ id: crypto.randomUUID(), action: 'recordingEnded', issue });

  function record(entry, event) {
    if (entry.ending) return;
    entry.counted += 1;
    if (entry.counted >= EVENT_LIMIT) {
      // The last place is the step that says why nothing more is recorded.
      entry.pending.push(endStep(LIMIT_ISSUE));
      end(entry);
      return;
    }
    entry.pending.push(event);
    gather(entry);
  }

  // The program refused the batch in flight for good: what is still to send
  // is dropped, and the recording ends with a finished batch holding only the
  // step that says why; when even that is refused, with an empty one (which
  // only marks the stored recording finished). Nothing is sent again after that.
  function refuse(entry, error) {
    clearTimeout(entry.resendTimer);
    const refused = entry.inFlight;
    entry.inFlight = null;
    const issue = FINAL_REFUSALS.get(error);
    const lastTry = refused.finished && refused.events.length === 0;
    if (GONE_REFUSALS.has(error) || issue === undefined || lastTry) {
      entry.done = true;
      stopInTab(entry);
      return;
    }
    clearTimeout(entry.gatherTimer);
    entry.pending = [];
    entry.ending = true;
    const alreadyEnding = refused.finished && refused.events.length === 1 && refused.events[0].action === 'recordingEnded';
    entry.inFlight = { batchId: nextBatch++, events: alreadyEnding ? [] : [endStep(issue)], finished: true };
    entry.resendMs = RESEND_FIRST_MS;
    sendBatch(entry);
    stopInTab(entry);
  }

  function acknowledge(message) {
    const entry = recording;
    if (!entry || !entry.inFlight || message.batchId !== entry.inFlight.batchId) return;
    if (message.ok !== true) {
      // A refusal no resend can change ends the recording; any other is sent again by its timer.
      if (FINAL_REFUSALS.has(message.error) || GONE_REFUSALS.has(message.error)) refuse(entry, message.error);
      return;
    }
    clearTimeout(entry.resendTimer);
    entry.resendMs = RESEND_FIRST_MS;
    const sent = entry.inFlight;
    entry.inFlight = null;
    // An abandoned recording ends once what it still holds (the step saying why) has gone out.
    if (sent.finished || (entry.abandoned && entry.pending.length === 0)) {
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
