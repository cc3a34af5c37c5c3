import { describe, expect, it } from 'vitest';
import { render } from '../testing/render';
import { SubjectAlert } from './SubjectAlert';

describe('a message about one thing', () => {
  it.each([
    ['with its name', '店铺主账号', '店铺主账号：浏览器启动失败'],
    ['without a name', undefined, '浏览器启动失败'],
  ])('reads and copies %s as its parts', (_, subject, text) => {
    const { container } = render(<SubjectAlert subject={subject} message="浏览器启动失败" />);
    expect(container.textContent).toBe(text);
  });
});
