import { act } from 'react';
import { describe, expect, it } from 'vitest';

import { button, click, render } from '../testing/render';
import { SupportButton } from './SupportButton';

const picture = () => document.querySelector<HTMLImageElement>('img[alt="客服微信二维码"]');
const dialogText = () => document.querySelector('dialog')?.textContent ?? '';

describe('support', () => {
  it('falls back to a text when the picture fails, asks again on reopening, and gives the focus back', () => {
    render(<SupportButton />);
    const opener = button('联系客服');
    expect(opener.getAttribute('aria-haspopup')).toBe('dialog');
    opener.focus();
    click(opener);
    const first = picture();
    expect(first?.getAttribute('src')).toBe('/assets/customer-support-qr-CWCNfOH0.png');
    expect(dialogText()).toContain('使用微信扫描下方二维码，添加客服咨询');

    act(() => void first?.dispatchEvent(new Event('error')));
    expect(picture()).toBeNull();
    expect(document.querySelector('.support-note')).toBeNull();
    expect(dialogText()).toContain('客服二维码暂未提供，请稍后再试。');
    expect(dialogText()).not.toContain('使用微信扫描');

    click(button('关闭客服二维码'));
    expect(document.querySelector('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);

    click(opener);
    expect(picture()).not.toBeNull();
    expect(picture()).not.toBe(first);
    expect(dialogText()).not.toContain('暂未提供');
  });
});
