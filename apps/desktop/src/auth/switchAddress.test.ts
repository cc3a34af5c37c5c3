import { describe, expect, it } from 'vitest';

import { addressAfterSwitch } from './switchAddress';

describe('the address after a switch of team', () => {
  it.each([
    ['/accounts/5d1c/edit', '/accounts'],
    ['/accounts/5d1c', '/accounts'],
    ['/contents/9a/edit', '/contents'],
    ['/automation/scripts/7f', '/automation/scripts'],
    ['/automation/recordings/r1', '/automation/recordings'],
    ['/collected-contents/users/u1', '/collected-contents'],
    ['/accounts', '/accounts'],
    ['/proxies', '/proxies'],
    ['/automation/public', '/automation/public'],
  ])('%s goes to %s', (from, to) => {
    expect(addressAfterSwitch(from)).toBe(to);
  });
});
