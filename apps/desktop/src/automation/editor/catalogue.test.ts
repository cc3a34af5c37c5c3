import { describe, expect, it } from 'vitest';
import type { NodeTypeDefinition } from '../../automation-engine';
import { buildCatalogue } from './catalogue';

const definition = (type: string, label?: string): NodeTypeDefinition => ({
  type,
  version: 1,
  ...(label === undefined ? {} : { label }),
  configSchema: { properties: {} },
  defaultConfig: {},
  edges: ['success'],
});

describe('the label of a node type', () => {
  const loaded = [definition('browser.click', '点一下'), definition('browser.wait')];
  it.each([
    ['the catalogue labels it', loaded, 'browser.click', '点一下'],
    ['the catalogue has it without a label', loaded, 'browser.wait', 'browser.wait'],
    ['the catalogue does not hold it', loaded, 'flow.end', 'flow.end'],
    ['no catalogue is loaded', [], 'browser.click', '点击元素'],
  ])('%s', (_, definitions, type, label) => {
    expect(buildCatalogue(definitions).label(type)).toBe(label);
  });
});
