import { describe, expect, it } from 'vitest';

import { settingsMenuPosition } from './settingsMenuPlacement';

describe('settings menu placement', () => {
  it.each([
    {
      name: 'beside the button',
      button: { top: 500, right: 220 },
      window: { width: 1440, height: 900 },
      height: undefined,
      at: { left: 228, top: 500 },
    },
    {
      name: 'narrow window',
      button: { top: 500, right: 220 },
      window: { width: 400, height: 900 },
      height: undefined,
      at: { left: 180, top: 500 },
    },
    {
      name: 'short window, unmeasured',
      button: { top: 500, right: 220 },
      window: { width: 1440, height: 560 },
      height: undefined,
      at: { left: 228, top: 448 },
    },
    {
      name: 'short window, measured',
      button: { top: 500, right: 220 },
      window: { width: 1440, height: 560 },
      height: 180,
      at: { left: 228, top: 372 },
    },
    {
      name: 'never above 8',
      button: { top: -40, right: 220 },
      window: { width: 1440, height: 900 },
      height: undefined,
      at: { left: 228, top: 8 },
    },
    {
      name: 'tiny window keeps the top edge',
      button: { top: 60, right: 220 },
      window: { width: 1440, height: 90 },
      height: undefined,
      at: { left: 228, top: 8 },
    },
  ])('$name', ({ button, window, height, at }) => {
    expect(settingsMenuPosition(button, window, height)).toEqual(at);
  });
});
