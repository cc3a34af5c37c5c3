// The page thread's long tasks (50 ms and more; a shorter one is not told at
// all), kept from the page's first script on, and the longest one an action
// caused; or every task an action caused, from a trace of the browser.

/** An init script: keeps the page's long tasks in `window.longTasks`. */
export function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

/** Resolves once the page answers a timer after its next frame: what an action set off has been drawn. */
export const answeredAfterNextFrame = (page) =>
  page.evaluate(() => new Promise((answered) => requestAnimationFrame(() => setTimeout(answered))));

/** The shortest task the browser tells as long. */
export const LONG_TASK_MS = 50;

/**
 * Runs `action`, waits for `done` and for the page to answer a timer after
 * its next frame, and gives the longest task the page's thread ran meanwhile
 * (0 when none was long).
 */
export async function longestTaskOf(page, action, done) {
  const from = await page.evaluate(() => performance.now());
  await action();
  await done();
  await answeredAfterNextFrame(page);
  const tasks = await page.evaluate((since) => window.longTasks.filter((task) => task.start >= since).map((task) => task.duration), from);
  return Math.max(0, ...tasks);
}

/**
 * Runs `action`, waits for `done` and for the page to answer a timer after
 * its next frame, and gives what the page's main thread ran meanwhile, from a
 * trace of the browser: however short, every task counts (the observer above
 * is told of none under 50 ms). Gives the time it all took, the longest task
 * and the long tasks' time together.
 */
export async function tracedTasksOf(page, action, done) {
  const browser = page.context().browser();
  await browser.startTracing(page, { categories: ['toplevel', '__metadata'] });
  const started = Date.now();
  let trace;
  try {
    await action();
    await done();
    await answeredAfterNextFrame(page);
  } finally {
    trace = await browser.stopTracing();
  }
  const took = Date.now() - started;
  const events = JSON.parse(trace.toString()).traceEvents;
  const isMain = new Set(
    events
      .filter((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain')
      .map((event) => `${event.pid}:${event.tid}`),
  );
  const tasks = events
    .filter((event) => event.name === 'ThreadControllerImpl::RunTask' && event.ph === 'X' && isMain.has(`${event.pid}:${event.tid}`))
    .map((event) => event.dur / 1000);
  return {
    took,
    longest: Math.round(Math.max(0, ...tasks)),
    total: Math.round(tasks.filter((duration) => duration >= LONG_TASK_MS).reduce((sum, duration) => sum + duration, 0)),
  };
}
