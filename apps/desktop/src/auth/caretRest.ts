// The caret of a form left alone. WebKit blinks the caret of a focused text
// field for as long as the field keeps the focus, and every blink has the
// window draw again: a sign-in form left open kept the window's processes
// awake about a hundred times a second. GTK's own fields stop blinking after
// ten seconds without input; a field in the page cannot, so after ten seconds
// without a key or pointer press it gives its focus up, and the next key press
// gives the focus back before the key is handled: the key lands in the field
// as it would have.
import { useEffect, type RefObject } from 'react';

import { useTimers } from '../foundation/timers';

export const CARET_REST_MS = 10_000;

const TEXT_INPUTS = new Set(['text', 'email', 'password', 'search', 'tel', 'url', 'number']);

function takesText(element: Element | null): element is HTMLElement {
  if (element instanceof HTMLInputElement) return TEXT_INPUTS.has(element.type);
  return element instanceof HTMLTextAreaElement || (element instanceof HTMLElement && element.isContentEditable);
}

/** Lets a text field inside `area` rest its caret after a while without input. */
export function useCaretRest(area: RefObject<HTMLElement | null>): void {
  const timers = useTimers();
  useEffect(() => {
    let timer: unknown = null;
    let rested: HTMLElement | null = null;

    const rest = () => {
      timer = null;
      const focused = document.activeElement;
      if (!takesText(focused) || !area.current?.contains(focused)) return;
      rested = focused;
      focused.blur();
    };
    const restLater = () => {
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(rest, CARET_REST_MS);
    };
    const keyDown = () => {
      const field = rested;
      rested = null;
      const unfocused = document.activeElement === null || document.activeElement === document.body;
      if (field?.isConnected && unfocused) field.focus();
      restLater();
    };
    const otherInput = () => {
      rested = null;
      restLater();
    };

    document.addEventListener('keydown', keyDown, true);
    document.addEventListener('pointerdown', otherInput, true);
    document.addEventListener('focusin', otherInput, true);
    restLater();
    return () => {
      document.removeEventListener('keydown', keyDown, true);
      document.removeEventListener('pointerdown', otherInput, true);
      document.removeEventListener('focusin', otherInput, true);
      if (timer !== null) timers.clearTimeout(timer);
    };
  }, [area, timers]);
}
