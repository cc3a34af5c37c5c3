import { describe, expect, it } from 'vitest';

import { readGraph, readScript } from './scriptRecord';

describe('scripts from the service', () => {
  it("a graph's nodes always have a type, a version, a config and exits; members that are no node are dropped", () => {
    const graph = readGraph({
      schemaVersion: 1,
      entry: 'a',
      nodes: [null, { id: 'a', type: 'flow.end' }, { id: 'b', next: { success: 'a', bad: 3 }, config: 'x' }, { type: 'x' }],
      layout: { a: { x: 1, y: 2 }, b: { x: '1' } },
      inputs: [{ key: '标题', type: 'weird' }, 7],
    });
    expect(graph).toEqual({
      schemaVersion: 1,
      entry: 'a',
      nodes: [
        { id: 'a', type: 'flow.end', version: 1, config: {}, next: {} },
        { id: 'b', type: '', version: 1, config: {}, next: { success: 'a' } },
      ],
      layout: { a: { x: 1, y: 2 } },
      inputs: [{ key: '标题', label: '', type: 'string', required: false }],
    });
  });

  it('a script without a readable graph has none; its texts are texts', () => {
    const script = readScript({ id: 's', name: null, graph: 'x', version: '2' });
    expect(script).toMatchObject({ id: 's', name: '', platform: '', version: 1 });
    expect(script.graph).toBeUndefined();
  });
});
