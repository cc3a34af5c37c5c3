// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { permissionsOf } from './permissions';

describe('permissions', () => {
  it.each([
    ['owner', { manage: true, operate: true, audit: true }],
    ['admin', { manage: true, operate: true, audit: true }],
    ['member', { manage: false, operate: true, audit: false }],
    ['auditor', { manage: false, operate: false, audit: true }],
    ['unknown', { manage: false, operate: false, audit: false }],
  ])('%s', (role, permissions) => {
    expect(permissionsOf(role)).toEqual(permissions);
  });
});
