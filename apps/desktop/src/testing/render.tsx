// Component tests in jsdom: mount into the document, drive with real DOM
// events, unmount after each test.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach } from 'vitest';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// jsdom has the dialog element but not its modal methods; the state they
// change (the open attribute) is all these tests look at.
if (!HTMLDialogElement.prototype.showModal) {
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.open = true;
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    this.open = false;
  };
}

const mounted: Array<{ root: Root; container: HTMLElement }> = [];

afterEach(() => {
  for (const { root, container } of mounted.splice(0)) {
    act(() => root.unmount());
    container.remove();
  }
});

export interface Rendered {
  container: HTMLElement;
  rerender(element: ReactNode): void;
}

export function render(element: ReactNode): Rendered {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  mounted.push({ root, container });
  act(() => root.render(element));
  return { container, rerender: (next) => act(() => root.render(next)) };
}

/** A key press on the element that has the focus (or the given one). */
export function press(key: string, options: { shiftKey?: boolean; target?: Element | null } = {}): void {
  const target = options.target ?? document.activeElement ?? document.body;
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey: options.shiftKey, bubbles: true, cancelable: true }));
  });
}

export function click(target: Element, point: { clientX: number; clientY: number } = { clientX: 0, clientY: 0 }): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, ...point }));
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, ...point }));
    target.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, ...point }));
    target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...point }));
  });
}

/** The button whose text or accessible label is the given one. */
export function button(name: string, within: ParentNode = document): HTMLButtonElement {
  const found = Array.from(within.querySelectorAll('button')).find(
    (element) => element.getAttribute('aria-label') === name || element.textContent?.trim() === name,
  );
  if (!found) throw new Error(`no button "${name}"`);
  return found;
}

/** Types into a controlled input the way a user's input event reaches React. */
export function type(input: HTMLInputElement, text: string): void {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  act(() => {
    setValue?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
