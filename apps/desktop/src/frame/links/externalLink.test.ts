import { describe, expect, it } from 'vitest';

import { externalLinkAddress, LINK_OPEN_FALLBACK, linkFailureText } from './externalLink';

const ORIGIN = 'ostrelin-app://localhost';
const BASE = 'ostrelin-app://localhost/#/accounts';

function click(html: string, init: { type?: string; button?: number; prevented?: boolean } = {}): string | null {
  document.body.innerHTML = html;
  const target = document.querySelector('[data-target]') ?? document.body.firstElementChild!;
  let seen: string | null = 'not dispatched';
  const listener = (event: Event) => {
    seen = externalLinkAddress(event as MouseEvent, ORIGIN, BASE);
  };
  document.addEventListener(init.type ?? 'click', listener);
  if (init.prevented) target.addEventListener(init.type ?? 'click', (event) => event.preventDefault());
  target.dispatchEvent(new MouseEvent(init.type ?? 'click', { bubbles: true, cancelable: true, button: init.button ?? 0 }));
  document.removeEventListener(init.type ?? 'click', listener);
  return seen;
}

describe('external links', () => {
  it.each<[string, string, { type?: string; button?: number; prevented?: boolean }, string | null]>([
    ['web link', `<a href="https://example.com/a?b=1">x</a>`, {}, 'https://example.com/a?b=1'],
    ['inside the link', `<a href="http://example.com/"><span data-target>x</span></a>`, {}, 'http://example.com/'],
    ['middle button', `<a href="https://example.com/">x</a>`, { type: 'auxclick', button: 1 }, 'https://example.com/'],
    ['right button', `<a href="https://example.com/">x</a>`, { type: 'auxclick', button: 2 }, null],
    ['secondary click event', `<a href="https://example.com/">x</a>`, { button: 2 }, null],
    ['already cancelled', `<a href="https://example.com/">x</a>`, { prevented: true }, null],
    ['download link', `<a href="https://example.com/f.zip" download>x</a>`, {}, null],
    ['own origin', `<a href="#/proxies">x</a>`, {}, null],
    ['own origin in a new window', `<a href="https://h/" target="_blank">x</a>`, {}, 'https://h/'],
    ['mailto', `<a href="mailto:a@b.c">x</a>`, {}, null],
    ['javascript', `<a href="javascript:void 0">x</a>`, {}, null],
    ['unparsable', `<a href="https://exa mple.com:99999/">x</a>`, {}, null],
    ['no link', `<button>x</button>`, {}, null],
  ])('%s', (_name, html, init, address) => {
    expect(click(html, init)).toBe(address);
  });

  it.each<[unknown, string]>([
    ['xdg-open 不可用', 'xdg-open 不可用'],
    [{ code: 'OPEN_FAILED', message: 'x' }, LINK_OPEN_FALLBACK],
    [new Error('x'), LINK_OPEN_FALLBACK],
  ])('failure %j reads %s', (rejection, text) => {
    expect(linkFailureText(rejection)).toBe(text);
  });
});
