import { act } from 'react';
import { createMemoryRouter, Outlet, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';

import { button, click, render } from '../../testing/render';
import { withErrorPage } from './RouteErrorPage';

function Broken(): never {
  throw new Error('record without a field');
}

describe('error pages', () => {
  it('a page that fails shows the message inside the frame, and the way back leaves it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const router = createMemoryRouter(
      [
        withErrorPage(
          {
            path: '/',
            element: (
              <main>
                <nav>工作区导航</nav>
                <Outlet />
              </main>
            ),
            children: [
              withErrorPage({ path: 'broken', element: <Broken /> }),
              withErrorPage({ path: 'accounts', element: <h1>全部账号</h1> }),
            ],
          },
          true,
        ),
      ],
      { initialEntries: ['/broken'] },
    );
    render(<RouterProvider router={router} />);
    const alert = document.querySelector('[role=alert]');
    expect(alert?.textContent).toContain('此页面遇到意外问题，暂时无法显示');
    expect(alert?.textContent).toContain('错误信息：record without a field');
    expect(document.querySelector('nav')?.textContent).toBe('工作区导航');

    click(button('返回账号列表'));
    await act(async () => undefined);
    expect(document.querySelector('h1')?.textContent).toBe('全部账号');
    expect(document.querySelector('[role=alert]')).toBeNull();
  });
});
