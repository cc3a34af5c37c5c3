// Floating panels (select menus, row menus, popovers) live in the top layer:
// portalled out of any scroll box into the nearest dialog or the page body,
// at a fixed position next to their anchor that follows resizes and scrolls.
import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';

import { placePanel, type MenuPlacement, type PanelSize } from './selectModel';

/** Where a panel anchored at `anchor` is rendered: its dialog (so it stays above the modal), else the body. */
export function floatingLayer(anchor: Element | null): Element {
  return anchor?.closest('dialog') ?? document.body;
}

export function placementStyle(placement: MenuPlacement): CSSProperties {
  return {
    position: 'fixed',
    top: placement.top,
    bottom: placement.bottom,
    left: placement.left,
    width: placement.width,
    maxHeight: placement.maxHeight,
  };
}

/** The style of a panel rendered only to be measured before its first placement. */
export const MEASURING_STYLE: CSSProperties = { position: 'fixed', top: 0, left: 0, visibility: 'hidden' };

/**
 * The placement of an open panel beside `anchorRef`'s element, computed
 * before paint and again on window resizes, on any scroll and when the anchor
 * or its dialog changes size; null while closed. `size` is asked each time
 * (it may measure the panel).
 */
export function useFloatingPlacement(
  open: boolean,
  anchorRef: RefObject<HTMLElement | null>,
  size: (anchor: DOMRect) => PanelSize,
): MenuPlacement | null {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const sizeRef = useRef(size);
  useLayoutEffect(() => {
    sizeRef.current = size;
  });

  useLayoutEffect(() => {
    const anchor = anchorRef.current;
    if (!open || !anchor) {
      setPlacement(null);
      return;
    }
    const place = () => {
      const box = anchor.getBoundingClientRect();
      setPlacement(
        placePanel(
          { top: box.top, bottom: box.bottom, left: box.left, width: box.width },
          { width: window.innerWidth, height: window.innerHeight },
          sizeRef.current(box),
        ),
      );
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    observer?.observe(anchor);
    const dialog = anchor.closest('dialog');
    if (dialog) observer?.observe(dialog);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      observer?.disconnect();
    };
  }, [open, anchorRef]);

  return placement;
}
