import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { SearchField } from './SearchField';
import { button, click, render, type } from '../testing/render';

function Field({ clearable, hint, initial = '' }: { clearable: boolean; hint?: string; initial?: string }) {
  const [text, setText] = useState(initial);
  return (
    <SearchField
      value={text}
      placeholder="搜索账号"
      onChange={setText}
      onClear={clearable ? () => setText('') : undefined}
      end={hint ? <kbd>{hint}</kbd> : undefined}
    />
  );
}

const input = () => document.querySelector('input') as HTMLInputElement;
const clearButton = () => document.querySelector('button[aria-label="清除搜索"]');

describe('SearchField', () => {
  it('is a search box named by its placeholder unless a label is given', () => {
    render(<SearchField value="" placeholder="搜索成员姓名、邮箱或角色" onChange={() => {}} />);
    expect(input().type).toBe('search');
    expect(input().getAttribute('aria-label')).toBe('搜索成员姓名、邮箱或角色');
    render(<SearchField value="" placeholder="搜索成员姓名、邮箱或角色" label="搜索当前成员列表" onChange={() => {}} />);
    expect(document.querySelectorAll('input')[1].getAttribute('aria-label')).toBe('搜索当前成员列表');
  });

  it.each([
    { clearable: false, hint: undefined, empty: [false, null], typed: [false, null] },
    { clearable: true, hint: undefined, empty: [false, null], typed: [true, null] },
    { clearable: true, hint: 'Ctrl K', empty: [false, 'Ctrl K'], typed: [true, null] },
  ])('shows the clear button only with text and a clear (clearable $clearable, hint $hint)', ({ clearable, hint, empty, typed }) => {
    render(<Field clearable={clearable} hint={hint} />);
    const shown = () => [clearButton() !== null, document.querySelector('kbd')?.textContent ?? null];
    expect(shown()).toEqual(empty);
    type(input(), 'abc');
    expect(shown()).toEqual(typed);
  });

  it('empties the text with its clear button', () => {
    render(<Field clearable initial="旧词" />);
    click(button('清除搜索'));
    expect(input().value).toBe('');
    expect(clearButton()).toBeNull();
  });

  it('hands the typed text, keys and its input to the page', () => {
    const onChange = vi.fn();
    const onKeyDown = vi.fn();
    let ref: HTMLInputElement | null = null;
    render(<SearchField ref={(node) => void (ref = node)} value="" placeholder="搜索" onChange={onChange} onKeyDown={onKeyDown} />);
    type(input(), '代理');
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    expect(onChange).toHaveBeenCalledWith('代理');
    expect(onKeyDown).toHaveBeenCalledOnce();
    expect(ref).toBe(input());
  });
});
