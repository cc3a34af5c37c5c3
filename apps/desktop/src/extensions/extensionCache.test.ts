// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { mergeSwitched, withoutExtension } from './extensionCache';
import type { ExtensionRecord } from '../api/records/extensionRecord';

const record = (id: string, fields: Partial<ExtensionRecord> = {}): ExtensionRecord => ({
  id,
  name: `name-${id}`,
  version: '1.0.0',
  extensionId: `ext-${id}`,
  sizeBytes: 2048,
  enabled: true,
  sha256: '0'.repeat(64),
  downloadUrl: `https://files.example/${id}.zip`,
  ...fields,
});

describe('extension list cache', () => {
  it("a switch takes the answer's fields but keeps the cached download address; other records stay", () => {
    const list = { items: [record('a'), record('b')] };
    const answer = record('a', { enabled: false, version: '1.0.1', downloadUrl: 'https://elsewhere.example/a.zip' });
    expect(mergeSwitched(list, answer)).toEqual({
      items: [{ ...answer, downloadUrl: 'https://files.example/a.zip' }, record('b')],
    });
  });

  it('a delete removes exactly that record', () => {
    expect(withoutExtension({ items: [record('a'), record('b')] }, 'a')).toEqual({ items: [record('b')] });
  });

  it('leaves a list that was never loaded alone', () => {
    expect(mergeSwitched(undefined, record('a'))).toBeUndefined();
    expect(withoutExtension(undefined, 'a')).toBeUndefined();
  });
});
