import { act, useEffect, useState } from 'react';
import { createMemoryRouter, RouterProvider, useLocation, useNavigate } from 'react-router';
import { describe, expect, it } from 'vitest';

import { button, click, render } from '../testing/render';
import { useIdentityChangeRunner } from './identityChange';
import { DesktopLifecycleProvider } from '../testing/lifecycle';
import { UnsavedChangesGuard, useUnsavedChanges } from './UnsavedChangesGuard';

const outcome: { left: string[] } = { left: [] };

// A page that is dirty from the start and offers an in-app move and a sign-out.
function DirtyPage() {
  const { setDirty } = useUnsavedChanges();
  const navigate = useNavigate();
  const runner = useIdentityChangeRunner();
  const location = useLocation();
  useEffect(() => setDirty(true), [setDirty]);
  return (
    <>
      <p data-testid="where">{location.pathname + location.search}</p>
      <button type="button" onClick={() => navigate('/proxies')}>
        去代理
      </button>
      <button type="button" onClick={() => navigate('/contents?tab=b')}>
        换查询
      </button>
      <button type="button" onClick={() => void runner.run(async () => void outcome.left.push('signed out'))}>
        退出
      </button>
    </>
  );
}

function mount() {
  outcome.left = [];
  const router = createMemoryRouter(
    [
      {
        path: '*',
        element: (
          <DesktopLifecycleProvider>
            <UnsavedChangesGuard>
              <DirtyPage />
            </UnsavedChangesGuard>
          </DesktopLifecycleProvider>
        ),
      },
    ],
    { initialEntries: ['/contents?tab=a'] },
  );
  render(<RouterProvider router={router} />);
  return () => document.querySelector('[data-testid=where]')?.textContent;
}

const settle = () => act(async () => undefined);

describe('unsaved-changes guard', () => {
  it.each([
    { move: '去代理', answer: '取消', where: '/contents?tab=a' },
    { move: '去代理', answer: '放弃修改并离开', where: '/proxies' },
    { move: '换查询', answer: '放弃修改并离开', where: '/contents?tab=b' },
  ])('navigation $move, answered $answer', async ({ move, answer, where }) => {
    const location = mount();
    click(button(move));
    await settle();
    expect(document.querySelector('dialog[open]')?.textContent).toContain('当前页面有未保存的修改，离开后将丢失。');
    click(button(answer));
    await settle();
    expect(location()).toBe(where);
    expect(document.querySelector('dialog[open]')).toBeNull();
  });

  it.each([
    { answer: '取消', left: [] },
    { answer: '放弃修改并继续', left: ['signed out'] },
  ])('an identity change asks first; $answer', async ({ answer, left }) => {
    mount();
    click(button('退出'));
    await settle();
    expect(document.querySelector('dialog[open]')?.textContent).toContain('当前页面有未保存的修改，继续将丢失这些修改。');
    click(button(answer));
    await settle();
    expect(outcome.left).toEqual(left);
    // The page stays dirty either way: a later move still asks.
    click(button('去代理'));
    await settle();
    expect(document.querySelector('dialog[open]')?.textContent).toContain('离开后将丢失');
  });
});

// The guard's page goes away while its question is open (a 401 signs the user
// out): the question can no longer be answered and must not hold the runner.
function SignOutWhileAsking() {
  const [signedIn, setSignedIn] = useState(true);
  const runner = useIdentityChangeRunner();
  return (
    <>
      <button type="button" onClick={() => setSignedIn(false)}>
        会话失效
      </button>
      <button type="button" onClick={() => void runner.run(async () => void outcome.left.push('exit'))}>
        关闭窗口
      </button>
      <p data-testid="busy">{String(runner.busy())}</p>
      {signedIn ? (
        <UnsavedChangesGuard>
          <DirtyPage />
        </UnsavedChangesGuard>
      ) : null}
    </>
  );
}

describe('unsaved-changes guard going away while it asks', () => {
  it('settles the open question so later identity changes run', async () => {
    outcome.left = [];
    const router = createMemoryRouter([
      {
        path: '*',
        element: (
          <DesktopLifecycleProvider>
            <SignOutWhileAsking />
          </DesktopLifecycleProvider>
        ),
      },
    ]);
    render(<RouterProvider router={router} />);
    click(button('关闭窗口'));
    await settle();
    expect(document.querySelector('dialog[open]')?.textContent).toContain('继续将丢失这些修改');

    click(button('会话失效'));
    await settle();
    // Nothing is left to keep: the waiting change goes ahead, and the next one is not ignored.
    expect(outcome.left).toEqual(['exit']);
    click(button('关闭窗口'));
    await settle();
    expect(outcome.left).toEqual(['exit', 'exit']);
  });
});
