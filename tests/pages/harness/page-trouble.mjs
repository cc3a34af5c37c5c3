// What went wrong in a page while a test drove it, told when the test fails:
// its requests that failed or were answered with an error, those still
// unanswered (and for how long), and its console errors. A wait that runs out
// on a busy machine then says whether the page was waiting on the service,
// was told a failure, or had what it needed and drew something else.
// Requests are named by method and path only: queries and bodies stay out.

const KEPT = 30;

function pathOf(url) {
  try {
    const { origin, pathname } = new URL(url);
    return `${origin}${pathname}`;
  } catch {
    return '(unreadable address)';
  }
}

export class PageTrouble {
  #lines = [];
  #waiting = new Map();
  #since = Date.now();

  constructor(page) {
    page.on('request', (request) => this.#waiting.set(request, Date.now()));
    page.on('requestfinished', (request) => this.#waiting.delete(request));
    page.on('requestfailed', (request) => {
      this.#waiting.delete(request);
      this.#note(`${request.method()} ${pathOf(request.url())} failed: ${request.failure()?.errorText ?? 'unknown'}`);
    });
    page.on('response', (response) => {
      if (response.status() >= 400) this.#note(`${response.request().method()} ${pathOf(response.url())} answered ${response.status()}`);
    });
    page.on('console', (message) => {
      if (message.type() === 'error') this.#note(`console error: ${message.text().slice(0, 300)}`);
    });
    page.on('pageerror', (error) => this.#note(`page error: ${String(error).slice(0, 300)}`));
  }

  #note(line) {
    this.#lines.push(`+${((Date.now() - this.#since) / 1000).toFixed(1)} s ${line}`);
    if (this.#lines.length > KEPT) this.#lines.shift();
  }

  /** The report's lines, the latest last. */
  report() {
    const now = Date.now();
    const waiting = [...this.#waiting].map(
      ([request, at]) => `still unanswered after ${((now - at) / 1000).toFixed(1)} s: ${request.method()} ${pathOf(request.url())}`,
    );
    const lines = [...this.#lines, ...waiting];
    return lines.length > 0 ? lines : ['nothing failed, nothing waits'];
  }
}
