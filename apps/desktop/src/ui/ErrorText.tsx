// A failure's text on a page or in a dialog: one red bar that a screen reader
// announces. Every such text is this component, so it looks and reads the same.
import type { ReactNode } from 'react';

/** `className`: the page's own class for where the text stands (its margins). */
export function ErrorText({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <p className={className ? `alert alert-error ${className}` : 'alert alert-error'} role="alert">
      {children}
    </p>
  );
}
