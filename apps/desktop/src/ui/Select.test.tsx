import { useState } from 'react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';

import { Dialog } from './Dialog';
import { Select, type SelectOption } from './Select';
import { button, click, press, render, type } from '../testing/render';

const PLATFORMS: SelectOption[] = [
  { value: 'off', label: '停用平台', disabled: true },
  { value: 'tiktok', label: 'TikTok', group: '短视频', description: '海外短视频' },
  { value: 'douyin', label: '抖音', group: '短视频' },
  { value: 'x', label: 'X', group: '社交', description: 'Formerly Twitter' },
  { value: 'gone', label: '已下线', group: '社交', disabled: true },
];

function Controlled(props: {
  initial?: string;
  searchable?: boolean;
  options?: SelectOption[];
  onChange?: (value: string) => void;
  onSearchChange?: (text: string) => void;
  onAction?: (search: string) => void;
}) {
  const [value, setValue] = useState(props.initial);
  return (
    <Select
      ariaLabel="平台"
      value={value}
      options={props.options ?? PLATFORMS}
      searchable={props.searchable}
      onSearchChange={props.onSearchChange}
      action={props.onAction ? { label: '新建平台', onClick: props.onAction } : undefined}
      onChange={(next) => {
        props.onChange?.(next);
        setValue(next);
      }}
    />
  );
}

const trigger = () => document.querySelector<HTMLButtonElement>('.select-trigger') as HTMLButtonElement;
const menu = () => document.querySelector<HTMLElement>('.select-menu');
const search = () => document.querySelector<HTMLInputElement>('.select-search input') as HTMLInputElement;
const focusedText = () => document.activeElement?.querySelector('.select-option-label')?.textContent;
const listed = () =>
  Array.from(document.querySelectorAll('.select-group, .select-option-label, .select-empty')).map((node) =>
    node.classList.contains('select-group') ? `# ${node.textContent}` : node.textContent,
  );

describe('select', () => {
  it.each([
    { value: 'douyin', shown: '抖音', tooltip: '抖音' },
    { value: 'unknown', shown: '请选择', tooltip: null },
    { value: undefined, shown: '请选择', tooltip: null },
  ])('value $value shows $shown, its tooltip $tooltip while closed and none while open', ({ value, shown, tooltip }) => {
    render(<Controlled initial={value} />);
    expect(trigger().textContent).toBe(shown);
    expect(trigger().getAttribute('title')).toBe(tooltip);
    click(trigger());
    expect(menu()).not.toBeNull();
    expect(trigger().getAttribute('title')).toBe(null);
    click(trigger());
    expect(trigger().getAttribute('title')).toBe(tooltip);
  });

  it('moves through enabled options with the arrows, wrapping, and chooses with Enter', () => {
    const onChange = vi.fn();
    render(<Controlled initial="x" onChange={onChange} />);
    trigger().focus();
    const focused = ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp'].map((key) => {
      press(key);
      return focusedText();
    });
    expect(focused).toEqual(['TikTok', '抖音', 'X', 'TikTok', 'X', '抖音']);
    expect(listed()).toEqual(['停用平台', '# 短视频', 'TikTok', '抖音', '# 社交', 'X', '已下线']);
    press('Enter');
    expect(onChange).toHaveBeenCalledWith('douyin');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
    press('ArrowUp');
    expect(focusedText()).toBe('X');
    press('Escape');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it('searches label, value, group and description; the action gets the trimmed search', () => {
    const onSearchChange = vi.fn();
    const onAction = vi.fn();
    render(<Controlled searchable onSearchChange={onSearchChange} onAction={onAction} />);
    click(trigger());
    expect(document.activeElement).toBe(search());
    expect(search().placeholder).toBe('搜索选项');
    const found: Record<string, unknown> = {};
    for (const text of ['twitter', '社交', 'tiktok', '微博', '']) {
      type(search(), text);
      found[text] = listed();
    }
    expect(found).toEqual({
      twitter: ['# 社交', 'X'],
      社交: ['# 社交', 'X', '已下线'],
      tiktok: ['# 短视频', 'TikTok'],
      微博: ['没有匹配的选项'],
      '': ['停用平台', '# 短视频', 'TikTok', '抖音', '# 社交', 'X', '已下线'],
    });
    type(search(), '短视');
    press('ArrowDown');
    expect(focusedText()).toBe('TikTok');
    type(search(), '  新平台 ');
    click(button('新建平台'));
    expect(onAction).toHaveBeenCalledWith('新平台');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
    expect(onSearchChange).toHaveBeenLastCalledWith('');
    click(trigger());
    expect(search().value).toBe('');
  });

  it('says so when there is nothing to choose', () => {
    render(<Controlled options={[]} />);
    click(trigger());
    expect(listed()).toEqual(['暂无可选项']);
  });

  it('opens inside the enclosing dialog, closes on a press outside, and its Escape leaves the dialog open', () => {
    const onClose = vi.fn();
    render(
      <>
        <p id="outside">页面</p>
        <Dialog open title="选择平台" onClose={onClose}>
          <Controlled />
        </Dialog>
      </>,
    );
    const dialog = document.querySelector('dialog') as HTMLDialogElement;
    click(trigger());
    expect(dialog.contains(menu())).toBe(true);
    click(document.querySelector('.select-option') as HTMLElement);
    expect(menu()).not.toBeNull();
    click(document.getElementById('outside') as HTMLElement);
    expect(menu()).toBeNull();

    trigger().focus();
    press('ArrowDown');
    press('Escape');
    expect(menu()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(dialog.open).toBe(true);
  });

  it('draws a long menu a view at a time, drawing the option the keys move to wherever it is', () => {
    // The menu's list has the view it has in the window (jsdom lays nothing out).
    const view = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('select-list') ? 320 : 0;
    });
    onTestFinished(() => view.mockRestore());
    const options = Array.from({ length: 500 }, (_, index) => ({ value: `n${index + 1}`, label: `节点 ${index + 1}` }));
    const onChange = vi.fn();
    render(<Controlled options={options} onChange={onChange} />);
    trigger().focus();
    press('ArrowUp');
    expect(focusedText()).toBe('节点 500');
    expect(document.activeElement?.getAttribute('aria-posinset')).toBe('500');
    expect(document.activeElement?.getAttribute('aria-setsize')).toBe('500');
    const drawn = listed();
    expect(drawn.length).toBeLessThan(50);
    expect(drawn.slice(0, 2)).toEqual(['节点 1', '节点 2']);
    press('ArrowDown');
    expect(focusedText()).toBe('节点 1');
    press('ArrowUp');
    press('ArrowUp');
    expect(focusedText()).toBe('节点 499');
    press('Enter');
    expect(onChange).toHaveBeenCalledWith('n499');
  });
});
