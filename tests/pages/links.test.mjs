// Links in the desktop window: those that leave the program open in the
// system browser ("open_external_url"), the rest navigate in the page; a
// failure to open is shown until closed.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

/**
 * Adds a link to the page (the sign-in page shows none that leave), and notes
 * for each click on it whether the page kept the browser from acting on it
 * (opening a window or navigating): window.linkClicks.
 */
function addLink(page, { href, target, text }) {
  return page.evaluate(
    ({ href, target, text }) => {
      window.linkClicks = [];
      for (const type of ['click', 'auxclick']) {
        window.addEventListener(type, (event) => window.linkClicks.push({ type, defaultPrevented: event.defaultPrevented }));
      }
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      link.textContent = text;
      link.style.cssText = 'position:fixed;left:16px;bottom:16px;z-index:10;padding:8px;background:#fff';
      document.body.append(link);
    },
    { href, target, text },
  );
}

async function openSignInPage(t, answers) {
  const session = await suite.open(t, { answers });
  await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  return session;
}

const CASES = [
  {
    name: 'a middle click on an external https link',
    link: { href: 'https://docs.example.org/guide?x=1#top', text: '外部文档' },
    button: 'middle',
    step: 'link-middle-click-external',
    handedOut: () => 'https://docs.example.org/guide?x=1#top',
  },
  {
    name: 'a same-origin link asking for a new window',
    link: { href: '/guide/start', target: '_blank', text: '新窗口帮助' },
    button: 'left',
    step: 'link-same-origin-new-window',
    handedOut: (origin) => `${origin}/guide/start`,
  },
  {
    name: 'a same-origin link without "_blank"',
    link: { href: '#/accounts?from=link', text: '本页链接' },
    button: 'left',
    step: 'link-same-origin-in-page',
    handedOut: () => null,
    kept: true,
  },
];

for (const { name, link, button, step, handedOut, kept } of CASES) {
  test(`${name}: ${kept ? 'navigates in the page' : 'goes to the system browser'}`, async (t) => {
    const session = await openSignInPage(t, { open_external_url: { value: null } });
    const { page, bridge } = session;
    const before = page.url();
    await addLink(page, link);
    await page.getByRole('link', { name: link.text }).click({ button });

    const expected = handedOut(session.origin);
    if (expected === null) {
      await page.waitForURL((url) => url.hash === '#/accounts?from=link');
      assert.equal(bridge.calls('open_external_url').length, 0);
    } else {
      const [call] = await bridge.waitForCalls('open_external_url');
      assert.deepEqual(call.args, { url: expected });
      assert.equal(page.url(), before);
    }
    const clickType = button === 'middle' ? 'auxclick' : 'click';
    assert.deepEqual(
      (await page.evaluate(() => window.linkClicks)).filter((click) => click.type === clickType),
      [{ type: clickType, defaultPrevented: !kept }],
    );
    assert.equal(bridge.calls('open_external_url').length, kept ? 0 : 1);
    await session.shot(step);
  });
}

test('a failure to open a link is shown: a text as is, anything else as the general text', async (t) => {
  const session = await openSignInPage(t, {
    open_external_url: [{ reject: '没有可用的浏览器：xdg-open 不存在' }, { reject: { code: 'OPEN_FAILED', message: 'spawn failed' } }],
  });
  const { page } = session;
  await addLink(page, { href: 'https://example.org/', text: '外部网站' });
  const alert = page.getByRole('alert').filter({ has: page.getByRole('button', { name: '关闭链接错误提示' }) });

  const shown = [];
  for (const step of ['link-error-text-rejection', 'link-error-general-text']) {
    await page.getByRole('link', { name: '外部网站' }).click();
    await alert.waitFor();
    shown.push((await alert.textContent()).trim());
    await session.shot(step);
    await alert.getByRole('button', { name: '关闭链接错误提示' }).click();
    await alert.waitFor({ state: 'detached' });
  }
  assert.deepEqual(shown, ['没有可用的浏览器：xdg-open 不存在', '无法打开链接，请检查系统默认浏览器后重试']);
});
