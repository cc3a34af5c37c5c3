import { act, useState } from 'react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { describe, expect, it } from 'vitest';

import { button, click, render } from '../testing/render';
import { UnsavedChangesGuard } from './UnsavedChangesGuard';
import { useUnsavedEditor } from './useUnsavedEditor';
import { DesktopLifecycleProvider } from '../testing/lifecycle';

// An editor whose form starts as `start` against the stored "stored".
function Editor({ start }: { start: string }) {
  const [stored, setStored] = useState('stored');
  const [form] = useState(start);
  const editor = useUnsavedEditor(form !== stored);
  const location = useLocation();
  return (
    <>
      <p data-testid="where">{location.pathname}</p>
      <button
        type="button"
        onClick={() => {
          setStored(form);
          editor.saved();
          editor.leaveClean('/saved');
        }}
      >
        保存并打开
      </button>
      <button type="button" onClick={() => editor.leave('/list')}>
        返回列表
      </button>
      {editor.asking ? (
        <>
          <button type="button" onClick={editor.discardAndLeave}>
            放弃修改
          </button>
          <button type="button" onClick={editor.stay}>
            继续编辑
          </button>
        </>
      ) : null}
    </>
  );
}

function mount(start: string) {
  const router = createMemoryRouter(
    [
      {
        path: '*',
        element: (
          <DesktopLifecycleProvider>
            <UnsavedChangesGuard>
              <Editor start={start} />
            </UnsavedChangesGuard>
          </DesktopLifecycleProvider>
        ),
      },
    ],
    { initialEntries: ['/editor'] },
  );
  render(<RouterProvider router={router} />);
}

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
const where = () => document.querySelector('[data-testid=where]')?.textContent;
const guardAsks = () => document.querySelector('dialog[open]') !== null;

describe('unsaved editor', () => {
  it.each([
    { case: 'a save leaves without the guard asking', start: 'edited', presses: ['保存并打开'], where: '/saved' },
    { case: 'a clean page leaves at once', start: 'stored', presses: ['返回列表'], where: '/list' },
    { case: 'a dirty page stays when told to', start: 'edited', presses: ['返回列表', '继续编辑'], where: '/editor' },
    // The form itself is still dirty here: the guard must not ask again.
    { case: 'a dirty page drops its changes and leaves', start: 'edited', presses: ['返回列表', '放弃修改'], where: '/list' },
  ])('$case', async ({ start, presses, where: expected }) => {
    mount(start);
    for (const name of presses) {
      click(button(name));
      await settle();
    }
    expect(where()).toBe(expected);
    expect(guardAsks()).toBe(false);
  });
});
