import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { button, click, press, render } from '../testing/render';
import { DangerDialog } from './DangerDialog';

describe('danger dialog', () => {
  it.each([{ outcome: 'success' }, { outcome: 'failure' }])(
    'holds every way out while the action runs, until its $outcome',
    async ({ outcome }) => {
      let settle: () => void = () => undefined;
      const onConfirm = vi.fn(
        () =>
          new Promise<void>((resolve, reject) => {
            settle = outcome === 'success' ? resolve : () => reject(new Error('失败'));
          }),
      );
      const onCancel = vi.fn();
      render(<DangerDialog open title="归档内容" description="说明" confirmLabel="归档" onConfirm={onConfirm} onCancel={onCancel} />);
      const dialog = document.querySelector('dialog') as HTMLDialogElement;
      expect(dialog.getAttribute('role')).toBe('alertdialog');
      expect(document.activeElement).toBe(button('取消'));

      click(button('归档'));
      expect(onConfirm).toHaveBeenCalledTimes(1);
      const confirm = button('处理中…');
      expect(confirm.disabled).toBe(true);
      expect(button('取消').disabled).toBe(true);
      expect(button('关闭').disabled).toBe(true);
      expect(dialog.contains(document.activeElement)).toBe(true);
      press('Escape', { target: dialog });
      click(confirm);
      expect(onCancel).not.toHaveBeenCalled();
      expect(onConfirm).toHaveBeenCalledTimes(1);

      await act(async () => settle());
      expect(button('归档').disabled).toBe(false);
      press('Escape', { target: dialog });
      expect(onCancel).toHaveBeenCalledTimes(1);
    },
  );
});
