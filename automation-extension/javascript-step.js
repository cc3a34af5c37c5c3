// javascript-step.js: browser.javascript. The node's "code" runs in the
// page's own world as the body of an async function of `$input` and `$steps`
// (from "runtimeContext"); its value comes back as JSON under "value".

// Runs in the page; self-contained because only its text is injected.
async function ostrelinRunPageScript(code, input, steps, budgetMs) {
  const codePattern = /^[a-z][a-z0-9_]{0,63}$/;
  const messageOf = (error) => String(error && error.message !== undefined ? error.message : error);
  let body;
  try {
    const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
    body = new AsyncFunction('$input', '$steps', code);
  } catch (error) {
    return { code: 'javascript_error', message: messageOf(error) };
  }
  const run = (async () => {
    let value;
    try {
      value = await body(input, steps);
    } catch (error) {
      const own = error && typeof error.code === 'string' && codePattern.test(error.code) ? error.code : null;
      return { code: own || 'javascript_error', message: messageOf(error) };
    }
    if (value === undefined) return { json: 'null' };
    let json;
    try {
      json = JSON.stringify(value);
    } catch (error) {
      return { code: 'javascript_result_not_serializable', message: messageOf(error) };
    }
    if (typeof json !== 'string') {
      return { code: 'javascript_result_not_serializable', message: `a ${typeof value} has no JSON form` };
    }
    return { json };
  })();
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ code: 'javascript_timeout', message: `script ran past ${budgetMs} ms` }), budgetMs);
  });
  try {
    return await Promise.race([run, limit]);
  } finally {
    clearTimeout(timer);
  }
}

globalThis.ostrelinJavascriptStep = async function (node, deadline, tab, step) {
  const config = node.config || {};
  if (typeof config.code !== 'string') return step.failed('invalid_config', 'browser.javascript needs config.code');
  const context = config.runtimeContext && typeof config.runtimeContext === 'object' ? config.runtimeContext : {};
  const budget = Math.max(0, deadline - Date.now());
  let frames;
  try {
    // A script that never yields holds the page; the deadline still ends the wait.
    frames = await step.beforeDeadline(
      chrome.scripting.executeScript({
        target: { tabId: tab.id },
        world: 'MAIN',
        func: ostrelinRunPageScript,
        args: [config.code, context.input ?? {}, context.steps ?? {}, budget],
      }),
      deadline + 250,
    );
  } catch (error) {
    if (step.isDeadline(error)) return step.failed('javascript_timeout', `script ran past ${budget} ms`);
    return step.failed('javascript_error', String(error && error.message ? error.message : error));
  }
  const answer = frames && frames[0] ? frames[0].result : null;
  if (!answer) return step.failed('javascript_error', 'the page gave no answer');
  if (answer.code) return step.failed(answer.code, answer.message);
  return step.finished({ value: JSON.parse(answer.json) });
};
