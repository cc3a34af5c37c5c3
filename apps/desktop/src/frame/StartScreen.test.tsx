import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';

import page from '../../index.html?raw';
import { StartScreen } from './StartScreen';

/** `node` without the white space between tags, which draws nothing there. */
function withoutBlankText(node: Node): Node {
  for (const child of [...node.childNodes]) {
    if (child.nodeType === Node.TEXT_NODE && !child.textContent?.trim()) child.remove();
    else withoutBlankText(child);
  }
  return node;
}

describe('StartScreen', () => {
  it('is the markup index.html shows before the scripts run, so React takes it over without a change on the screen', () => {
    const root = new DOMParser().parseFromString(page, 'text/html').getElementById('root');
    const rendered = document.createElement('div');
    rendered.innerHTML = renderToStaticMarkup(<StartScreen onDrawn={() => undefined} />);

    expect(root && withoutBlankText(root).childNodes).toHaveLength(1);
    expect(root?.firstChild?.isEqualNode(withoutBlankText(rendered).firstChild)).toBe(true);
  });

  it("paints index.html's first picture in the theme's background, so the window's colour never changes under the start", () => {
    const theme = readFileSync(join(import.meta.dirname, '../ui/theme.css'), 'utf8');
    const background = /--color-bg:\s*(#[0-9a-f]{6});/i.exec(theme)?.[1];
    const html = new DOMParser().parseFromString(page, 'text/html');
    expect(background).toBeDefined();
    expect(html.head.querySelector('style')?.textContent).toMatch(new RegExp(`html\\s*{\\s*background:\\s*${background};\\s*}`));
    expect(html.head.querySelector('meta[name="theme-color"]')?.getAttribute('content')).toBe(background);
    // The window paints the same colour before the page draws anything.
    const window = readFileSync(join(import.meta.dirname, '../../shell/context/built_in_config.cpp'), 'utf8');
    expect(/main\.background_color = "(#[0-9a-f]{6})"/i.exec(window)?.[1]).toBe(background);
  });
});
