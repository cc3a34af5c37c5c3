// One browser, one static server and one service stand-in per test file; one
// browser context and page per opened session. Usage: see ../README.md.
import { after, before } from 'node:test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { FakeBridge } from './bridge.mjs';
import { PageTrouble } from './page-trouble.mjs';
import { endGroup, trackGroup } from './processes.mjs';
import { Shots } from './shots.mjs';
import { Standin } from './standin.mjs';
import { serveFrontEnd } from './static-server.mjs';

const REPO = fileURLToPath(new URL('../../../', import.meta.url));
const BROWSER = path.join(REPO, 'tests/browser-wrapper/chromium');

function setting(name, fallback) {
  const value = process.env[name] ?? fallback;
  if (!value) throw new Error(`${name} is not set: run page tests through CTest (ctest -R pages)`);
  return value;
}

/** What a page test reads from its runner: the build's service host, dist/ and the pictures' folder. */
function settings() {
  return {
    serviceHost: setting('OSTRELIN_SERVICE_HOST'),
    lookupAddresses: setting('OSTRELIN_LOOKUP_ADDRESSES').split(','),
    dist: setting('OSTRELIN_PAGES_DIST', path.join(REPO, 'apps/desktop/dist')),
    fixtures: setting('OSTRELIN_PAGES_FIXTURES', path.join(REPO, 'build/pages-fixtures')),
    out: setting('OSTRELIN_PAGES_OUT', path.join(REPO, 'build/pages')),
    lifetimeSeconds: Number(setting('OSTRELIN_PAGES_LIFETIME', '300')),
  };
}

/**
 * The service host and lookup addresses of a demo build whose program runs its
 * service at `port` of the built host's name, as the program tells its page:
 * "?service=" in the page's address, and every lookup address on the built
 * host moved to that port.
 */
function demoServiceAt({ serviceHost, lookupAddresses }, port) {
  const runHost = `${new URL(`https://${serviceHost}`).hostname}:${port}`;
  const built = `https://${serviceHost}`;
  const follow = (address) =>
    address === built || address.startsWith(`${built}/`) ? `https://${runHost}${address.slice(built.length)}` : address;
  return { serviceHost: runHost, lookupAddresses: lookupAddresses.map(follow), search: `?service=${runHost}` };
}

/**
 * The browser's switches that lead the service's host and the exit-IP lookup
 * addresses' hosts to the stand-in's HTTPS port: the browser's own resolver
 * connects there, so requests keep their address (and the stand-in sees the
 * same paths) without the test process passing on each of the page's
 * requests. A named host also skips the wrapper's dead proxy.
 */
function standinAddressing({ serviceHost, lookupAddresses }, standinPort) {
  const hosts = new Set([new URL(`https://${serviceHost}`).host, ...lookupAddresses.map((address) => new URL(address).host)]);
  const rules = [...hosts].map((host) => `MAP ${host} 127.0.0.1:${standinPort}`);
  const names = [...hosts].map((host) => new URL(`https://${host}`).hostname);
  return [`--host-resolver-rules=${rules.join(',')}`, `--proxy-bypass-list=${names.join(';')}`];
}

/** Runs in the page before its scripts: local storage as the test gives it, on the tab's first document only. */
function plantStorage(values) {
  if (window.top !== window || window.sessionStorage.getItem('pages.storagePlanted') === '1') return;
  window.sessionStorage.setItem('pages.storagePlanted', '1');
  for (const [key, value] of Object.entries(values)) window.localStorage.setItem(key, value);
}

export class PageSession {
  constructor({ page, bridge, desktop, origin, search, shots, label, trouble }) {
    this.page = page;
    this.trouble = trouble;
    this.bridge = bridge;
    this.desktop = desktop;
    this.origin = origin;
    this.search = search;
    this.shots = shots;
    this.label = label;
    this.pictures = 0;
  }

  /** The page's clock (installed when the session was opened with `clock`). */
  get clock() {
    return this.page.clock;
  }

  /**
   * Pauses the page's clock `aheadMs` past the page's own time. The installed
   * clock keeps running until paused, so on a busy machine the time read may
   * already be past when the pause arrives: then it reads again.
   */
  async pauseClock(aheadMs = 500) {
    for (let attempt = 0; ; attempt += 1) {
      const now = await this.page.evaluate(() => Date.now());
      try {
        await this.page.clock.pauseAt(now + aheadMs);
        return;
      } catch (error) {
        if (attempt >= 4 || !/fast-forward to the past/.test(String(error))) throw error;
      }
    }
  }

  /** The front end's address for `route` ("/accounts?x=1"): hash routing in the desktop, paths on the web. */
  url(route) {
    return this.desktop ? `${this.origin}/${this.search}#${route}` : `${this.origin}${route}`;
  }

  /** Opens `route` in the page. */
  async goto(route) {
    await this.page.goto(this.url(route));
  }

  /** The route the front end shows now ("/accounts?x=1"). */
  route() {
    return this.page.evaluate(
      (desktop) => (desktop ? window.location.hash.replace(/^#/, '') || '/' : window.location.pathname + window.location.search),
      this.desktop,
    );
  }

  /** Waits until the front end shows `route`. */
  async waitForRoute(route, timeoutMs = 15000) {
    await this.page.waitForFunction(
      ([desktop, expected]) => {
        const now = desktop ? window.location.hash.replace(/^#/, '') || '/' : window.location.pathname + window.location.search;
        return now === expected;
      },
      [this.desktop, route],
      { timeout: timeoutMs },
    );
  }

  /** The number of entries in the page's session history. */
  historyLength() {
    return this.page.evaluate(() => window.history.length);
  }

  /** The page's local storage value of `key` (null when absent). */
  localStorage(key) {
    return this.page.evaluate((name) => window.localStorage.getItem(name), key);
  }

  /** Saves the picture of this step as <test file>/<name>.png. */
  async shot(name) {
    this.pictures++;
    return this.shots.take(this.page, name);
  }

  /** Ends the session; after a failed test, first the page's picture and what went wrong in it. */
  async close({ failed = false } = {}) {
    if (failed && !this.page.isClosed()) {
      await this.shot(`${this.label}-at-failure`).catch(() => undefined);
      console.error(`page "${this.label}" when its test failed:\n  ${this.trouble.report().join('\n  ')}`);
    }
    if (this.pictures === 0 && !this.page.isClosed()) await this.shot(`${this.label}-at-end`).catch(() => undefined);
    await this.page.context().close();
  }
}

/**
 * Declares the file's shared pieces (started before its first test, ended
 * after its last) and returns {open, standin, settings, serviceHost,
 * lookupAddresses}. `standin` options: demo starts it holding the demo
 * organisation. `demoService` runs it as a demo build's service run at
 * another port (tests beside `make run`): with the build's demo certificate
 * (OSTRELIN_DEMO_CERT_DIR) on a free port, which the file's desktop pages are
 * told in their address as the program tells its page; the real shell trusts
 * it, and reaches it at `serviceHost` and `lookupAddresses`.
 */
export function pageSuite(testFileUrl, { standin: standinOptions = {}, demoService = false } = {}) {
  const config = settings();
  const fileName = path.basename(fileURLToPath(testFileUrl)).replace(/\.(test|bench)\.mjs$/, '');
  const shots = new Shots(path.join(config.out, fileName));
  const parts = {};
  const sessionLabels = new Set();
  let markStarted;
  const started = new Promise((resolve, reject) => {
    markStarted = { resolve, reject };
  });
  started.catch(() => undefined); // the before hook reports the failure

  before(async () => {
    try {
      await start();
      markStarted.resolve();
    } catch (error) {
      markStarted.reject(error);
      throw error;
    }
  });

  async function start() {
    parts.server = await serveFrontEnd(config.dist);
    const certificate = demoService ? { certDir: setting('OSTRELIN_DEMO_CERT_DIR') } : {};
    parts.standin = await Standin.start({ lifetimeSeconds: config.lifetimeSeconds, ...standinOptions, ...certificate });
    parts.addresses = demoService ? demoServiceAt(config, parts.standin.httpsPort) : { ...config, search: '' };
    parts.browserServer = await chromium.launchServer({
      executablePath: BROWSER,
      headless: true,
      timeout: 60000,
      // Without site isolation a new page's first renderer also shows the
      // front end, instead of a second one started for it (most of a second of
      // CPU a page); the front end's pages are one site and nothing here
      // checks how sites are kept apart.
      args: ['--disable-site-isolation-trials', ...standinAddressing(parts.addresses, parts.standin.httpsPort)],
    });
    trackGroup(parts.browserServer.process().pid);
    parts.browser = await chromium.connect(parts.browserServer.wsEndpoint(), { timeout: 60000 });
  }

  after(async () => {
    await parts.browser?.close().catch(() => undefined);
    if (parts.browserServer) {
      await parts.browserServer.close().catch(() => undefined);
      endGroup(parts.browserServer.process().pid);
    }
    await parts.standin?.stop();
    await parts.server?.close();
    await parts.fixtureServer?.close();
  });

  /**
   * Opens a page for test `t` (closed when the test ends).
   * options: label (names the end-of-test picture), desktop (default true: the
   * fake bridge is injected; false: a plain browser), route ("/"), viewport
   * ({width, height}), clock (true or {time}: Playwright's clock installed
   * before the first script), answers ({command: outcome or [outcomes]},
   * scripted before the page loads), navigate (default true), fixture (the
   * name of a fixture page to show instead of the front end, see fixtures/),
   * storage ({key: value} put into the page's local storage before its first
   * script, once per tab: a reload keeps what the page changed), timezoneId
   * (the browser's time zone, e.g. "Asia/Shanghai").
   */
  async function open(t, options = {}) {
    const {
      fixture,
      storage = {},
      desktop = true,
      route = '/',
      viewport = { width: 1280, height: 800 },
      clock,
      answers = {},
      navigate = true,
    } = options;
    let label = options.label ?? fixture ?? (desktop ? 'desktop' : 'browser');
    if (sessionLabels.has(label)) {
      if (options.label !== undefined) throw new Error(`session label "${label}" is used twice in this test file`);
      let n = 2;
      while (sessionLabels.has(`${label}-${n}`)) n++;
      label = `${label}-${n}`;
    }
    sessionLabels.add(label);
    if (!desktop && Object.keys(answers).length > 0) throw new Error('a plain browser has no bridge to answer commands');
    if (!desktop && demoService) throw new Error("only the desktop's page is told where a demo service runs");

    const context = await parts.browser.newContext({ viewport, ignoreHTTPSErrors: true, locale: 'zh-CN', timezoneId: options.timezoneId });
    if (Object.keys(storage).length > 0) await context.addInitScript(plantStorage, storage);
    const page = await context.newPage();
    const trouble = new PageTrouble(page);
    const bridge = desktop ? new FakeBridge() : null;
    if (bridge) {
      await bridge.attach(page);
      for (const [name, outcomes] of Object.entries(answers)) bridge.answer(name, ...[outcomes].flat());
    }
    if (clock) await page.clock.install(clock === true ? {} : clock);
    const { search } = parts.addresses;
    const session = new PageSession({ page, bridge, desktop, origin: parts.server.origin, search, shots, label, trouble });
    t.after(() => session.close({ failed: t.passed === false }));
    if (fixture !== undefined) {
      parts.fixtureServer ??= await serveFrontEnd(config.fixtures);
      await page.goto(`${parts.fixtureServer.origin}/${search}#${fixture}`);
    } else if (navigate) {
      await session.goto(route);
    }
    return session;
  }

  return {
    open,
    /** Resolves once the browser, server and stand-in run (await it in a file's own before hook). */
    started,
    settings: config,
    get standin() {
      return parts.standin;
    },
    /** The service host the file's pages talk to (the build's, unless `demoService`). */
    get serviceHost() {
      return parts.addresses.serviceHost;
    },
    /** The four exit-IP lookup addresses the file's pages ask (the build's, unless `demoService`). */
    get lookupAddresses() {
      return parts.addresses.lookupAddresses;
    },
  };
}
