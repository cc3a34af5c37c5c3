// How a graph node is shown on the canvas and in choosers.
import type { AutomationNode } from '../../automation-engine';
import type { Catalogue } from './catalogue';

const GENERIC_RECORDING_LABELS = new Set(['navigate', 'click', 'fill', 'select']);

export function shownNodeLabel(node: AutomationNode, catalogue: Catalogue): string {
  const recorded = node.config?.recordingLabel;
  if (typeof recorded === 'string' && recorded !== '' && !GENERIC_RECORDING_LABELS.has(recorded)) return recorded;
  return catalogue.label(node.type) || node.id;
}

export function nodeChoiceLabel(node: AutomationNode, catalogue: Catalogue): string {
  return `${catalogue.label(node.type)} · ${node.id}`;
}
