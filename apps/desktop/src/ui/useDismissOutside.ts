// Closes a popup (menu, panel, results) when the user leaves it: a press
// outside it, or the focus moving outside it, by Tab or otherwise. Focus that
// is merely lost (a pressed button turned disabled) leaves it open.
import { useEffect, type RefObject } from 'react';

export function useDismissOutside(open: boolean, inside: RefObject<HTMLElement | null>, dismiss: () => void, capture = false): void {
  useEffect(() => {
    if (!open) return undefined;
    const left = (event: Event) => {
      if (!inside.current?.contains(event.target as Node)) dismiss();
    };
    document.addEventListener('pointerdown', left, capture);
    document.addEventListener('focusin', left, capture);
    return () => {
      document.removeEventListener('pointerdown', left, capture);
      document.removeEventListener('focusin', left, capture);
    };
  }, [open, inside, dismiss, capture]);
}
