/** The settings menu's height until it has been measured. */
export const SETTINGS_MENU_FALLBACK_HEIGHT = 104;

export interface Rect {
  top: number;
  right: number;
}

/**
 * Where the floating settings menu sits: right of its button, kept 220 pixels
 * inside the window's right edge, level with the button's top but never above
 * 8 pixels or so low that its bottom leaves the window (less 8 pixels).
 */
export function settingsMenuPosition(
  button: Rect,
  window: { width: number; height: number },
  menuHeight = SETTINGS_MENU_FALLBACK_HEIGHT,
): { left: number; top: number } {
  const left = Math.min(button.right + 8, window.width - 220);
  const top = Math.max(8, Math.min(button.top, window.height - menuHeight - 8));
  return { left, top };
}
