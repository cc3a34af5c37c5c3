// The stand-in's release catalogue: semantic-version order and the status an
// installation gets from the update check.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const { compareVersions, checkResult, manifestRelease } = createRequire(import.meta.url)('./release-catalogue.js');

test('semantic-version order', () => {
  for (const [lower, higher] of [
    ['0.9.9', '0.10.0'],
    ['1.0.0-alpha', '1.0.0'],
    ['1.0.0-alpha', '1.0.0-alpha.1'],
    ['1.0.0-alpha.1', '1.0.0-alpha.beta'],
    ['1.0.0-beta.2', '1.0.0-beta.11'],
    ['1.0.0-rc.1', '1.0.0'],
    ['not a version', '0.0.1'],
  ]) {
    assert.equal(compareVersions(lower, higher), -1, `${lower} < ${higher}`);
    assert.equal(compareVersions(higher, lower), 1, `${higher} > ${lower}`);
  }
  assert.equal(compareVersions('1.2.3+build.5', '1.2.3'), 0);
});

test('the status of a check', () => {
  const release = (id, version, fields = {}) => ({ id, version, state: 'published', ...fields });
  const data = (...releases) => ({ desktopReleases: { 'linux-x64': releases } });
  const ask = (catalogue, version = '0.1.24', osVersion = '12') => checkResult(catalogue, { platform: 'linux-x64', version, osVersion });
  assert.deepEqual(ask(data()), { status: 'no_release' });
  assert.deepEqual(ask(data(release('a', '0.2.0', { state: 'withdrawn' }))), { status: 'no_release' });
  assert.equal(ask(data(release('a', '0.1.24'))).status, 'up_to_date');
  assert.equal(ask(data(release('a', '0.1.24'), release('b', '0.2.0', { state: 'withdrawn' }))).status, 'up_to_date');
  assert.equal(ask(data(release('b', '0.2.0', { state: 'paused' }), release('a', '0.1.30'))).status, 'paused');
  assert.equal(ask(data(release('b', '0.2.0', { minOsVersion: '12.1' }))).status, 'incompatible');
  assert.equal(ask(data(release('b', '0.2.0', { minOsVersion: '12.1' })), '0.1.24', '12.10').status, 'available');
  assert.equal(ask(data(release('b', '0.2.0', { manual: true }))).status, 'manual_update');
  const offered = ask(data(release('a', '0.10.0', { reminderLevel: 'important' }), release('b', '0.9.0')));
  assert.deepEqual([offered.status, offered.reminderLevel, offered.release.id], ['available', 'important', 'a']);
  assert.equal(checkResult(data(release('b', '0.2.0')), { platform: 'mac-x64', version: '0.1.24', osVersion: '14' }).status, 'no_release');
});

test('the manifest offers only a published release newer than the installed version', () => {
  const catalogue = {
    desktopReleases: {
      'linux-x64': [
        { id: 'new', version: '0.2.0', state: 'published' },
        { id: 'paused', version: '0.3.0', state: 'paused' },
        { id: 'old', version: '0.1.0', state: 'published' },
      ],
    },
  };
  const named = (releaseId) => manifestRelease(catalogue, { platform: 'linux-x64', version: '0.1.24', releaseId })?.id ?? null;
  assert.deepEqual(['new', 'paused', 'old', 'unknown'].map(named), ['new', null, null, null]);
});
