// A button that opens a short menu of actions (a table row's "more" menu).
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';

import { floatingLayer, MEASURING_STYLE, placementStyle, useFloatingPlacement } from './floating';
import { MoreIcon } from './icons';
import './ActionMenu.css';

export interface MenuAction {
  label: string;
  onSelect: () => void;
  disabled?: boolean;
  danger?: boolean;
}

export interface ActionMenuProps {
  /** The button's accessible label. */
  label: string;
  actions: readonly MenuAction[];
}

/**
 * The menu opens in the top layer beside the button, lined up with its right
 * edge, below it or, where it does not fit, above it, so that no scroll box
 * (a table's) clips it; its first enabled entry is focused. Arrow keys move
 * between the enabled entries (wrapping), Escape closes it and returns the
 * focus, Tab closes it and moves on from the button, a press outside closes
 * it, choosing an entry closes it and then runs the entry. Disabled entries
 * are shown but cannot be chosen.
 */
export function ActionMenu({ label, actions }: ActionMenuProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuId = useId();

  const items = () => Array.from(menuRef.current?.querySelectorAll<HTMLButtonElement>('[role=menuitem]:not(:disabled)') ?? []);

  // The menu is first rendered unseen to measure it, then placed.
  const placement = useFloatingPlacement(open, buttonRef, () => {
    const menu = menuRef.current;
    const borders = menu ? menu.offsetHeight - menu.clientHeight : 0;
    return { width: menu?.offsetWidth ?? 0, maxHeight: (menu?.scrollHeight ?? 0) + borders, align: 'end' };
  });
  const placed = placement !== null;

  useEffect(() => {
    if (placed) items()[0]?.focus();
  }, [placed]);

  useEffect(() => {
    if (!open) return;
    const pressed = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!rootRef.current?.contains(target) && !menuRef.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', pressed);
    return () => document.removeEventListener('pointerdown', pressed);
  }, [open]);

  const close = () => {
    setOpen(false);
    buttonRef.current?.focus();
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const enabled = items();
      if (enabled.length === 0) return;
      const at = enabled.indexOf(document.activeElement as HTMLButtonElement);
      const step = event.key === 'ArrowDown' ? 1 : -1;
      enabled[(at + step + enabled.length) % enabled.length]?.focus();
    } else if (event.key === 'Tab') {
      // The menu lives at the end of the page: Tab goes on from the button.
      close();
    }
  };

  return (
    <div className="action-menu" ref={rootRef}>
      <button
        ref={buttonRef}
        type="button"
        className="icon-btn"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' && !open) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <MoreIcon />
      </button>
      {open
        ? createPortal(
            <div
              id={menuId}
              ref={menuRef}
              className="action-menu-list"
              role="menu"
              aria-label={label}
              style={placement ? placementStyle(placement) : MEASURING_STYLE}
              onKeyDown={onMenuKeyDown}
            >
              {actions.map((action) => (
                <button
                  key={action.label}
                  type="button"
                  role="menuitem"
                  className={action.danger ? 'action-menu-item action-menu-danger' : 'action-menu-item'}
                  disabled={action.disabled}
                  onClick={() => {
                    close();
                    action.onSelect();
                  }}
                >
                  {action.label}
                </button>
              ))}
            </div>,
            floatingLayer(rootRef.current),
          )
        : null}
    </div>
  );
}
