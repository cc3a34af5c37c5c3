// Which elements of a container the keyboard can reach, in document order.

const CANDIDATES = 'button, input, select, textarea, a[href], [tabindex]';

function reachable(element: HTMLElement, container: HTMLElement): boolean {
  if (element.tabIndex < 0) return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element instanceof HTMLInputElement && element.type === 'hidden') return false;
  for (let node: HTMLElement | null = element; node && node !== container; node = node.parentElement) {
    if (node.hidden || node.inert) return false;
  }
  return true;
}

/** The enabled, reachable controls inside the container, in tab order of the document. */
export function focusableWithin(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(CANDIDATES)).filter((element) => reachable(element, container));
}

/**
 * The control the Tab key moves to inside a trap: the next one (the previous
 * one with Shift), wrapping at both ends; from outside the list the first
 * (the last with Shift). Undefined when the container has none.
 */
export function nextInCycle(controls: readonly HTMLElement[], current: Element | null, backwards: boolean): HTMLElement | undefined {
  if (controls.length === 0) return undefined;
  const index = current ? controls.indexOf(current as HTMLElement) : -1;
  const last = controls.length - 1;
  if (backwards) return controls[index <= 0 ? last : index - 1];
  return controls[index === -1 || index === last ? 0 : index + 1];
}
