// The settings button of the side navigation and its floating menu.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';

import { isDesktop } from '../../foundation/desktop';
import { viewAddress, type ViewName } from '../../workspace/addresses';
import { settingsMenuPosition } from './settingsMenuPlacement';
import { useTimers } from '../../foundation/timers';

const CLOSE_AFTER_LEAVE_MS = 160;

interface Entry {
  view: ViewName;
  label: string;
}

function settingsEntries(): Entry[] {
  const entries: Entry[] = [
    { view: 'platform-catalog', label: '平台列表' },
    { view: 'browser-extensions', label: '浏览器插件' },
    { view: 'about', label: '关于与更新' },
  ];
  if (isDesktop()) entries.push({ view: 'integrations', label: '连接 AI 工具' });
  return entries;
}

export function SettingsMenu() {
  const navigate = useNavigate();
  const location = useLocation();
  const entries = settingsEntries();
  const current = entries.find((entry) => location.pathname === viewAddress(entry.view));
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState({ left: 0, top: 0 });
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const timers = useTimers();
  const closeTimer = useRef<unknown>(undefined);

  const cancelClose = () => timers.clearTimeout(closeTimer.current);
  const close = useCallback(
    (focusButton: boolean) => {
      timers.clearTimeout(closeTimer.current);
      setOpen(false);
      if (focusButton) buttonRef.current?.focus();
    },
    [timers],
  );
  const items = () => Array.from(menuRef.current?.querySelectorAll<HTMLButtonElement>('[role=menuitem]') ?? []);

  const place = useCallback(() => {
    const button = buttonRef.current;
    if (!button) return;
    const box = button.getBoundingClientRect();
    const measured = menuRef.current?.offsetHeight || undefined;
    setPosition(settingsMenuPosition(box, { width: window.innerWidth, height: window.innerHeight }, measured));
  }, []);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  // It follows resizing and scrolling, and closes on a press outside.
  useEffect(() => {
    if (!open) return undefined;
    const pressed = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!buttonRef.current?.contains(target) && !menuRef.current?.contains(target)) close(false);
    };
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    document.addEventListener('pointerdown', pressed);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      document.removeEventListener('pointerdown', pressed);
    };
  }, [open, place, close]);

  // A change of the selected settings page closes it.
  useEffect(() => close(false), [current?.view, close]);
  useEffect(() => () => timers.clearTimeout(closeTimer.current), [timers]);

  const openMenu = (focusFirst: boolean) => {
    cancelClose();
    setOpen(true);
    if (focusFirst) requestAnimationFrame(() => items()[0]?.focus());
  };

  const leave = () => {
    cancelClose();
    closeTimer.current = timers.setTimeout(() => {
      if (menuRef.current?.contains(document.activeElement)) return;
      setOpen(false);
    }, CLOSE_AFTER_LEAVE_MS);
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (['ArrowRight', 'ArrowDown', 'Enter', ' '].includes(event.key)) {
      event.preventDefault();
      openMenu(true);
    } else if (event.key === 'Escape' && open) {
      event.preventDefault();
      close(true);
    }
  };

  const onMenuKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const list = items();
    const index = list.indexOf(document.activeElement as HTMLButtonElement);
    const focus = (next: number) => list[(next + list.length) % list.length]?.focus();
    const moves: Record<string, () => void> = {
      ArrowDown: () => focus(index + 1),
      ArrowUp: () => focus(index < 0 ? list.length - 1 : index - 1),
      Home: () => focus(0),
      End: () => focus(list.length - 1),
      Escape: () => close(true),
      ArrowLeft: () => close(true),
    };
    const move = moves[event.key];
    if (move) {
      event.preventDefault();
      move();
    }
  };

  const choose = (entry: Entry) => {
    close(true);
    navigate(viewAddress(entry.view));
  };

  return (
    <div className="settings" onPointerEnter={() => openMenu(false)} onPointerLeave={leave}>
      <button
        ref={buttonRef}
        type="button"
        className={current ? 'nav-item is-current' : 'nav-item'}
        aria-current={current ? 'page' : undefined}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => openMenu(false)}
        onKeyDown={onButtonKey}
        onBlur={(event) => {
          if (open && !menuRef.current?.contains(event.relatedTarget as Node)) close(false);
        }}
      >
        <span className="nav-label">设置</span>
      </button>
      {open ? (
        <div
          ref={menuRef}
          className="settings-menu"
          role="menu"
          aria-label="设置"
          style={{ left: position.left, top: position.top }}
          onKeyDown={onMenuKey}
          onPointerEnter={cancelClose}
          onBlur={(event) => {
            const next = event.relatedTarget as Node | null;
            if (!menuRef.current?.contains(next) && buttonRef.current !== next) close(false);
          }}
        >
          {entries.map((entry) => (
            <button
              key={entry.view}
              type="button"
              role="menuitem"
              className={entry === current ? 'settings-entry is-current' : 'settings-entry'}
              aria-current={entry === current ? 'page' : undefined}
              tabIndex={-1}
              onClick={() => choose(entry)}
            >
              {entry.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
