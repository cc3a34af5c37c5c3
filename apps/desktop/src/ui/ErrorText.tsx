// A failure's text on a page or in a dialog: one red bar that a screen reader
// announces. Every such text is this component, so it looks and reads the same.
import type { ReactNode } from 'react';

export function ErrorText({ children }: { children: ReactNode }) {
  return (
    <p className="alert alert-error" role="alert">
      {children}
    </p>
  );
}
