// The page thread's long tasks (50 ms and more; a shorter one is not told at
// all), kept from the page's first script on, and the longest one an action
// caused.

/** An init script: keeps the page's long tasks in `window.longTasks`. */
export function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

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
  await page.evaluate(() => new Promise((answered) => requestAnimationFrame(() => setTimeout(answered))));
  const tasks = await page.evaluate((since) => window.longTasks.filter((task) => task.start >= since).map((task) => task.duration), from);
  return Math.max(0, ...tasks);
}
