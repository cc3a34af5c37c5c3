// The window's native tooltip is the `title` that the engine found under the
// pointer at its last hit test. The engine tests again when the pointer moves
// or when the element under it loses its box (a tenth of a second later), not
// when a title changes; and the test made as the pointer arrives can reach the
// window after a quick click. So an element that drops its title as it is
// clicked (a select's trigger as its menu opens) would still get the old title
// as a tooltip half a second later, over what it opened, until the pointer
// moves.

/**
 * Has the engine test the pointer's place again, so that the native tooltip
 * follows the titles now on the page: takes `element`'s box away for one style
 * pass and gives it back before anything is painted. No effect unless the
 * pointer is over `element`.
 */
export function refreshNativeTooltip(element: HTMLElement): void {
  const { display } = element.style;
  element.style.display = 'none';
  void element.offsetWidth;
  element.style.display = display;
}
