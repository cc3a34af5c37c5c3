import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { button, click, render } from '../../testing/render';
import { SchemaField } from './SchemaField';

describe('schema form', () => {
  it.each([
    [true, undefined],
    [false, []],
  ])('removing the last item of a list (optional %s) gives %j', (optional, expected) => {
    const onChange = vi.fn();
    render(
      <SchemaField
        schema={{ title: '文件', type: 'array', items: { type: 'string' } }}
        value={['a']}
        optional={optional}
        onChange={onChange}
      />,
    );
    click(button('删除此项'));
    expect(onChange).toHaveBeenCalledWith(expected);
  });

  it("keeps a json field's text until it parses to an object", () => {
    const onChange = vi.fn();
    render(<SchemaField schema={{ title: '请求头', format: 'json' }} value="[1]" optional onChange={onChange} />);
    expect(document.querySelector('[role=alert]')?.textContent).toBe('请输入有效的 JSON 对象');
    const area = document.querySelector('textarea') as HTMLTextAreaElement;
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set;
      setter?.call(area, '{"a":1}');
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(onChange).toHaveBeenLastCalledWith({ a: 1 });
    expect(document.querySelector('[role=alert]')).toBeNull();
  });

  it('a required object without a value shows its members, and filling one creates the object', () => {
    const onChange = vi.fn();
    const schema = {
      title: '等待条件',
      type: 'object',
      properties: { type: { title: '条件类型', type: 'string' }, timeoutMs: { title: '超时', type: 'integer' } },
      required: ['type'],
    };
    render(<SchemaField schema={schema} value={undefined} optional={false} onChange={onChange} />);
    const field = document.querySelector('input') as HTMLInputElement | null;
    expect(field).not.toBeNull();
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
      setter?.call(field, 'visible');
      field?.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(onChange).toHaveBeenLastCalledWith({ type: 'visible' });
  });
});
