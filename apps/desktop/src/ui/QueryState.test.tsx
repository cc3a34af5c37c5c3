import { describe, expect, it, vi } from 'vitest';

import { button, click, render } from '../testing/render';
import { QueryState, type QueryView } from './QueryState';

const query = (state: Partial<QueryView<string[]>>): QueryView<string[]> => ({
  isPending: false,
  isError: false,
  error: null,
  data: undefined,
  refetch: () => undefined,
  ...state,
});

const failed = new Error('服务暂时不可用');

describe('query state', () => {
  it.each([
    { case: 'loading', state: { isPending: true }, shows: '正在加载…' },
    { case: 'a failure with its own text', state: { isError: true, error: failed }, shows: '服务暂时不可用重试' },
    // A request that got no answer fails with the browser's English text.
    { case: 'a failure without an answer', state: { isError: true, error: new TypeError('Failed to fetch') }, shows: '列表加载失败重试' },
    { case: 'a failed refresh', state: { isError: true, error: failed, data: ['甲'] }, shows: '服务暂时不可用重试' },
    { case: 'a failed refresh that keeps its data', state: { isError: true, error: failed, data: ['甲'] }, keepData: true, shows: '甲' },
    {
      case: 'a failed refresh told above the data it kept',
      state: { isError: true, error: failed, data: ['甲'] },
      keepData: true,
      told: true,
      shows: '服务暂时不可用重试甲',
    },
    { case: 'a refresh that did not fail', state: { data: ['甲'] }, keepData: true, told: true, shows: '甲' },
    { case: 'nothing to show', state: { data: [] }, shows: '暂无记录' },
    { case: 'data', state: { data: ['甲', '乙'] }, shows: '甲乙' },
  ])('$case', ({ state, keepData, told, shows }) => {
    const view = query(state);
    const { container } = render(
      <QueryState
        query={view}
        loading="正在加载…"
        failure="列表加载失败"
        keepData={keepData}
        showRefreshFailure={told}
        empty={view.data?.length === 0 ? '暂无记录' : null}
      >
        {(items) => items.join('')}
      </QueryState>,
    );
    expect(container.textContent).toBe(shows);
  });

  it('reads again once per press of the retry button', () => {
    const refetch = vi.fn();
    render(<QueryState query={query({ isError: true, error: failed, refetch })} loading="正在加载…" retryLabel="重新加载" />);
    click(button('重新加载'));
    expect(refetch).toHaveBeenCalledTimes(1);
  });
});
