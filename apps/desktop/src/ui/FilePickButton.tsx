// A button that opens the system's file chooser through a hidden input and
// hands over the files chosen; the input is emptied at once, so choosing the
// same file again is a new choice.
import { useRef, type ReactNode } from 'react';

export interface FilePickButtonProps {
  className: string;
  disabled?: boolean;
  /** The input's `accept`: the types the chooser offers. */
  accept: string;
  /** The hidden input's accessible name. */
  inputLabel: string;
  onPick(files: File[]): void;
  children: ReactNode;
}

export function FilePickButton({ className, disabled, accept, inputLabel, onPick, children }: FilePickButtonProps) {
  const picker = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className={className} disabled={disabled} onClick={() => picker.current?.click()}>
        {children}
      </button>
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        accept={accept}
        aria-label={inputLabel}
        onChange={(event) => {
          const files = Array.from(event.target.files ?? []);
          event.target.value = '';
          onPick(files);
        }}
      />
    </>
  );
}
