// The one modal dialog of the front end; every dialog is built on it.
import { useEffect, useId, useLayoutEffect, useRef, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';

import { focusableWithin, nextInCycle } from './focus';
import { CloseIcon } from './icons';
import './Dialog.css';

export interface DialogProps {
  open: boolean;
  /** The heading; it names the dialog. */
  title: ReactNode;
  /** Asked to close: Escape, a press on the backdrop, the close button. */
  onClose: () => void;
  /** The close button's accessible label. */
  closeLabel?: string;
  role?: 'dialog' | 'alertdialog';
  /** While true nothing closes the dialog and the close button is disabled. */
  busy?: boolean;
  /** A symbol before the heading. */
  icon?: ReactNode;
  /** A text under the heading; it describes the dialog. */
  description?: ReactNode;
  /** The row of buttons at the bottom. */
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/**
 * A modal `<dialog>` shown with showModal: it sits in the top layer and the
 * rest of the page is inert while it is open. It is labelled by its title and
 * described by its description. On open the focus moves to the element marked
 * `data-autofocus`, else to its first control; on close it returns to the
 * element that had it before. Tab and Shift+Tab cycle through its enabled
 * controls only. Escape, the close button and a press whose position lies
 * outside the dialog's rectangle (the backdrop) call onClose, unless `busy`.
 * The parent decides: the dialog is shown exactly while `open` is true.
 */
export function Dialog(props: DialogProps) {
  return props.open ? <OpenDialog {...props} /> : null;
}

function outside(element: HTMLElement, event: { clientX: number; clientY: number }): boolean {
  const box = element.getBoundingClientRect();
  return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
}

function OpenDialog({
  title,
  onClose,
  closeLabel = '关闭',
  role = 'dialog',
  busy = false,
  icon,
  description,
  actions,
  className,
  children,
}: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const pressedOutside = useRef(false);
  const latest = useRef({ busy, onClose });
  latest.current = { busy, onClose };

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    // The platform's own cancel (Escape) is answered here: the dialog closes
    // only when its parent says so, and never while busy.
    const cancel = (event: Event) => {
      event.preventDefault();
      if (!latest.current.busy) latest.current.onClose();
    };
    const closed = () => {
      // Closed by the platform although still shown by its parent.
      if (latest.current.busy) dialog.showModal();
      else latest.current.onClose();
    };
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    dialog.addEventListener('cancel', cancel);
    dialog.addEventListener('close', closed);
    const first = dialog.querySelector<HTMLElement>('[data-autofocus]') ?? focusableWithin(dialog)[0] ?? dialog;
    first.focus();
    return () => {
      // Our own close below is no close request.
      dialog.removeEventListener('cancel', cancel);
      dialog.removeEventListener('close', closed);
      if (dialog.open) dialog.close();
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  // A control disabled while busy loses the focus; keep it in the dialog.
  useEffect(() => {
    const dialog = ref.current;
    const active = document.activeElement;
    if (busy && dialog && (!active || !dialog.contains(active) || (active as HTMLButtonElement).disabled)) dialog.focus();
  }, [busy]);

  const onKeyDown = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (event.defaultPrevented) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      if (!busy) onClose();
    } else if (event.key === 'Tab') {
      const dialog = event.currentTarget;
      event.preventDefault();
      (nextInCycle(focusableWithin(dialog), document.activeElement, event.shiftKey) ?? dialog).focus();
    }
  };

  const onPointerDown = (event: MouseEvent<HTMLDialogElement>) => {
    pressedOutside.current = event.target === event.currentTarget && outside(event.currentTarget, event);
  };

  const onClick = (event: MouseEvent<HTMLDialogElement>) => {
    const backdrop = pressedOutside.current && event.target === event.currentTarget && outside(event.currentTarget, event);
    pressedOutside.current = false;
    if (backdrop && !busy) onClose();
  };

  return (
    <dialog
      ref={ref}
      className={className ? `dialog ${className}` : 'dialog'}
      role={role}
      aria-modal="true"
      aria-labelledby={titleId}
      aria-describedby={description ? descriptionId : undefined}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onPointerDown={onPointerDown}
      onClick={onClick}
    >
      <header className="dialog-header">
        {icon ? <span className="dialog-icon">{icon}</span> : null}
        <h2 id={titleId} className="dialog-title">
          {title}
        </h2>
        <button type="button" className="icon-btn dialog-close" aria-label={closeLabel} disabled={busy} onClick={onClose}>
          <CloseIcon />
        </button>
      </header>
      {description ? (
        <div id={descriptionId} className="dialog-description">
          {description}
        </div>
      ) : null}
      {children ? <div className="dialog-body">{children}</div> : null}
      {actions ? <footer className="dialog-actions">{actions}</footer> : null}
    </dialog>
  );
}
