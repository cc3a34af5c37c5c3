import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { button, click, press, render } from '../testing/render';
import { Dialog } from './Dialog';

function Harness({ busy = false, onClose }: { busy?: boolean; onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        打开
      </button>
      <Dialog
        open={open}
        title="标题"
        description="说明"
        busy={busy}
        onClose={() => {
          onClose?.();
          setOpen(false);
        }}
        actions={
          <>
            <button type="button">甲</button>
            <button type="button" disabled>
              乙
            </button>
            <button type="button" data-autofocus>
              丙
            </button>
          </>
        }
      />
    </>
  );
}

function openDialog(busy = false) {
  const onClose = vi.fn();
  render(<Harness busy={busy} onClose={onClose} />);
  const opener = button('打开');
  opener.focus();
  click(opener);
  const dialog = document.querySelector('dialog') as HTMLDialogElement;
  // The dialog's rectangle on screen: (100, 100) to (400, 300).
  dialog.getBoundingClientRect = () => DOMRect.fromRect({ x: 100, y: 100, width: 300, height: 200 });
  return { opener, dialog, onClose };
}

describe('dialog', () => {
  it('is modal, named by its title, takes the focus and gives it back on close', () => {
    const { opener, dialog } = openDialog();
    expect(dialog.open).toBe(true);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby') ?? '')?.textContent).toBe('标题');
    expect(document.getElementById(dialog.getAttribute('aria-describedby') ?? '')?.textContent).toBe('说明');
    expect(document.activeElement).toBe(button('丙'));
    click(button('关闭'));
    expect(document.querySelector('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    { from: '丙', shift: false, to: '关闭' },
    { from: '关闭', shift: true, to: '丙' },
    { from: '甲', shift: false, to: '丙' },
    { from: '丙', shift: true, to: '甲' },
  ])('Tab from $from (shift: $shift) reaches $to, wrapping and skipping disabled controls', ({ from, shift, to }) => {
    openDialog();
    button(from).focus();
    press('Tab', { shiftKey: shift });
    expect(document.activeElement).toBe(button(to));
  });

  it.each([
    { way: 'Escape', act: () => press('Escape'), closes: true },
    { way: 'the close button', act: () => click(button('关闭')), closes: true },
    { way: 'a press on the backdrop', act: (d: HTMLElement) => click(d, { clientX: 50, clientY: 50 }), closes: true },
    { way: 'a press on the frame beside the content', act: (d: HTMLElement) => click(d, { clientX: 390, clientY: 290 }), closes: false },
    { way: 'a press on a control inside', act: () => click(button('甲'), { clientX: 10, clientY: 10 }), closes: false },
  ])('$way closes it: $closes; never while busy', ({ act, closes }) => {
    for (const busy of [false, true]) {
      const { dialog, onClose } = openDialog(busy);
      act(dialog);
      expect(onClose).toHaveBeenCalledTimes(closes && !busy ? 1 : 0);
      document.body.replaceChildren();
    }
  });
});
