// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { generateRecordingGraph, NEEDS_ADJUSTMENT } from './generateGraph';
import type { RecordingEvent } from './recordingRecords';

const click = (selector: string, name?: string): RecordingEvent => ({
  id: selector,
  action: 'click',
  target: { selector, path: [], name, candidates: [selector] },
});

describe('graph of recorded events', () => {
  it('chains three clicks by success into the end, four to a row', () => {
    const graph = generateRecordingGraph([click('#a', '登录'), click('#b'), click('#c')]);
    expect(graph.schemaVersion).toBe(1);
    expect(graph.entry).toBe('recorded_1');
    expect(graph.inputs).toEqual([]);
    expect(graph.nodes.map((node) => [node.id, node.type, node.version, node.next])).toEqual([
      ['recorded_1', 'browser.click', 1, { success: 'recorded_2' }],
      ['recorded_2', 'browser.click', 1, { success: 'recorded_3' }],
      ['recorded_3', 'browser.click', 1, { success: 'end' }],
      ['end', 'flow.end', 1, {}],
    ]);
    expect(graph.nodes[3].config).toEqual({});
    expect(graph.layout).toEqual({
      recorded_1: { x: 80, y: 100 },
      recorded_2: { x: 370, y: 100 },
      recorded_3: { x: 660, y: 100 },
      end: { x: 950, y: 100 },
    });
    expect(graph.nodes[0].config).toEqual({
      selector: '#a',
      recordingLabel: '登录',
      recordingCandidates: ['#a'],
      requireUnique: true,
    });
    expect(graph.nodes[1].config.recordingLabel).toBe('click');
  });

  it('starts a second row at the fifth node', () => {
    const graph = generateRecordingGraph([click('#a'), click('#b'), click('#c'), click('#d')]);
    expect(graph.layout?.end).toEqual({ x: 80, y: 260 });
  });

  it('gives a graph of the end alone for no events', () => {
    const graph = generateRecordingGraph([]);
    expect(graph.entry).toBe('end');
    expect(graph.nodes).toHaveLength(1);
  });

  // (event, expected type, expected config members (a subset), members that must be absent)
  const cases: [string, RecordingEvent, string, Record<string, unknown>, string[]][] = [
    [
      'navigate keeps only the address',
      { id: '1', action: 'navigate', url: 'https://example.test/a' },
      'browser.navigate',
      { url: 'https://example.test/a', recordingLabel: 'navigate', recordingCandidates: [], requireUnique: true },
      ['selector', 'recordingIssue'],
    ],
    [
      'hover becomes a takeover to adjust',
      { id: '2', action: 'hover', target: { selector: '#menu' } },
      'human.takeover',
      { selector: '#menu', recordingLabel: 'hover', recordingIssue: NEEDS_ADJUSTMENT },
      [],
    ],
    [
      'a target with a path is kept as the target',
      { id: '3', action: 'fill', value: 'x', target: { selector: '#f', path: ['iframe#a', '#f'] } },
      'browser.fill',
      { target: { selector: '#f', path: ['iframe#a', '#f'] }, value: 'x' },
      ['selector', 'recordingIssue'],
    ],
    [
      'a password fill keeps its issue and has no value',
      { id: '4', action: 'fill', target: { selector: '#pw', name: '密码' }, issue: '敏感输入未记录，请填写参数' },
      'browser.fill',
      { selector: '#pw', recordingLabel: '密码', recordingIssue: '敏感输入未记录，请填写参数' },
      ['value'],
    ],
    [
      'a click without a selector needs adjusting',
      { id: '5', action: 'click', target: { selector: '  ' } },
      'browser.click',
      { recordingIssue: NEEDS_ADJUSTMENT },
      [],
    ],
    [
      'select, check and key members are copied',
      { id: '6', action: 'select', values: ['a'], checked: true, button: 'left', key: 'Enter', target: { selector: '#s' } },
      'browser.select',
      { values: ['a'], checked: true, button: 'left', key: 'Enter' },
      ['recordingIssue'],
    ],
  ];

  it.each(cases)('%s', (_name, event, type, members, absent) => {
    const [node] = generateRecordingGraph([event]).nodes;
    expect(node.type).toBe(type);
    expect(node.config).toMatchObject(members);
    for (const member of absent) expect(node.config).not.toHaveProperty(member);
  });
});
