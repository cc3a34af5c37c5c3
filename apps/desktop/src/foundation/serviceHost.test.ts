// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { followService, pageServiceHost } from './serviceHost';

describe("the page's service host", () => {
  it.each([
    ['127.0.0.1:47443', '?service=127.0.0.1:50123', '127.0.0.1:50123'],
    ['localhost', '?service=localhost:8443', 'localhost:8443'],
    ['[::1]:47443', '?service=[::1]:8443', '[::1]:8443'],
    ['127.0.0.1:47443', '', '127.0.0.1:47443'],
    ['127.0.0.1:47443', '?service=evil.example:443', '127.0.0.1:47443'],
    ['127.0.0.1:47443', '?service=127.0.0.1:0', '127.0.0.1:47443'],
    ['127.0.0.1:47443', '?service=127.0.0.1:65536', '127.0.0.1:47443'],
    ['127.0.0.1:47443', '?service=127.0.0.1:80/x', '127.0.0.1:47443'],
    ['api.ostrelin.app', '?service=api.ostrelin.app:8443', 'api.ostrelin.app'],
  ])('built %s with %j is %s', (built, search, host) => {
    expect(pageServiceHost(built, search)).toBe(host);
  });

  it.each([
    ['https://127.0.0.1:47443/json/', 'https://127.0.0.1:50123/json/'],
    ['https://127.0.0.1:47443', 'https://127.0.0.1:50123'],
    ['https://127.0.0.1:474430/x', 'https://127.0.0.1:474430/x'],
    ['https://ipapi.co/json/', 'https://ipapi.co/json/'],
  ])('the lookup address %s follows it as %s', (address, followed) => {
    expect(followService(address, '127.0.0.1:47443', '127.0.0.1:50123')).toBe(followed);
  });
});
