// The key that opens the global search, as the keyboard of this machine names
// it: "⌘ K" on a Mac, "Ctrl K" elsewhere (both keys work everywhere).
export function searchShortcutHint(platform: string = navigator.platform): string {
  return /^mac/i.test(platform) ? '⌘ K' : 'Ctrl K';
}
