// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { AutomationGraph, AutomationNode } from '../../automation-engine';
import { generateRecordingGraph } from './generateGraph';
import { READINESS_MESSAGES as M, readinessProblem } from './readiness';

const node = (id: string, type: string, config: Record<string, unknown> = {}, next: Record<string, string> = {}): AutomationNode => ({
  id,
  type,
  version: 1,
  config,
  next,
});

const end = node('end', 'flow.end');
const chain = (...nodes: AutomationNode[]): AutomationGraph => ({
  schemaVersion: 1,
  entry: nodes[0].id,
  nodes: nodes.map((each, index) =>
    index + 1 < nodes.length && Object.keys(each.next).length === 0 ? { ...each, next: { success: nodes[index + 1].id } } : each,
  ),
});
const click = (id: string, config: Record<string, unknown> = { selector: '#a' }) => node(id, 'browser.click', config);

describe('readiness of a recording', () => {
  const cases: [string, string, AutomationGraph, string | null][] = [
    ['a ready chain', '录制', chain(click('a'), end), null],
    ['a blank name is reported before anything else', '  ', chain(end), M.blankName],
    ['more than 200 nodes', '录制', chain(...Array.from({ length: 200 }, (_, i) => click(`n${i}`)), end), M.tooManyNodes],
    ['a lone flow.end', '录制', chain(end), M.noSteps],
    [
      'a marked node wins over a missing address',
      '录制',
      chain(node('n', 'browser.navigate', {}), click('c', { recordingIssue: 'x' }), end),
      M.markedIssues,
    ],
    ['navigate to a file address', '录制', chain(node('n', 'browser.navigate', { url: 'file:///etc/passwd' }), end), M.invalidUrl],
    ['openTab without an address', '录制', chain(node('n', 'browser.openTab', {}), end), M.invalidUrl],
    ['a click with a blank selector', '录制', chain(click('c', { selector: ' ' }), end), M.missingTarget],
    ['a click with a recorded target', '录制', chain(click('c', { target: { selector: '#a', path: ['#a'] } }), end), null],
    [
      'a value bound to a valid parameter',
      '录制',
      chain(node('f', 'browser.fill', { selector: '#p', value: '$input.password' }), end),
      null,
    ],
    [
      'a parameter name starting with a digit',
      '录制',
      chain(node('f', 'browser.fill', { selector: '#p', value: '$input.1x' }), end),
      M.invalidParameter,
    ],
    ['a parameter name in Chinese', '录制', chain(node('f', 'browser.fill', { selector: '#p', value: '$input.标题' }), end), null],
    [
      'a parameter name in Cyrillic with digits and a hyphen',
      '录制',
      chain(node('f', 'browser.fill', { selector: '#p', value: '$input.имя-2' }), end),
      null,
    ],
    [
      'a parameter name starting with a full-width digit',
      '录制',
      chain(node('f', 'browser.fill', { selector: '#p', value: '$input.１号' }), end),
      M.invalidParameter,
    ],
    [
      'a nested parameter reference',
      '录制',
      chain(node('s', 'browser.select', { selector: '#s', values: ['$input.a b'] }), end),
      M.invalidParameter,
    ],
    [
      'the first failing node decides',
      '录制',
      chain(click('c', { selector: '' }), node('n', 'browser.navigate', {}), end),
      M.missingTarget,
    ],
    ['a node without exits', '录制', { schemaVersion: 1, entry: 'a', nodes: [click('a'), end] }, M.incomplete],
    [
      'an exit to a missing node',
      '录制',
      { schemaVersion: 1, entry: 'a', nodes: [node('a', 'browser.click', { selector: '#a' }, { success: 'gone' }), end] },
      M.incomplete,
    ],
    ['an entry that is no node', '录制', { schemaVersion: 1, entry: 'gone', nodes: [click('a'), end] }, M.incomplete],
    [
      'a two-node cycle without flow.end',
      '录制',
      {
        schemaVersion: 1,
        entry: 'a',
        nodes: [
          node('a', 'browser.click', { selector: '#a' }, { success: 'b' }),
          node('b', 'browser.click', { selector: '#b' }, { success: 'a' }),
        ],
      },
      null,
    ],
    [
      'a condition whose other branch is unconnected still ends by the connected one',
      '录制',
      { schemaVersion: 1, entry: 'c', nodes: [node('c', 'flow.condition', {}, { true: 'end', false: '' }), end] },
      null,
    ],
  ];

  it.each(cases)('%s', (_name, name, graph, expected) => {
    expect(readinessProblem(name, graph)).toBe(expected);
  });

  it('blocks the graph of a recorded hover', () => {
    const graph = generateRecordingGraph([{ id: '1', action: 'hover', target: { selector: '#m' } }]);
    expect(readinessProblem('录制', graph)).toBe(M.markedIssues);
  });
});
