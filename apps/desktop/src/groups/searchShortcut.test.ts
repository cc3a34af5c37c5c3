import { expect, it } from 'vitest';

import { searchShortcutHint } from './searchShortcut';

it.each([
  ['MacIntel', '⌘ K'],
  ['Linux x86_64', 'Ctrl K'],
  ['Win32', 'Ctrl K'],
])('on %s the search hint reads %s', (platform, hint) => {
  expect(searchShortcutHint(platform)).toBe(hint);
});
