// The graph model and node catalogue vocabulary, for the editor, the
// recorder, the interpreter and the agent tools.
export type {
  AutomationGraph,
  AutomationNode,
  CanvasPosition,
  GraphInput,
  GraphInputType,
  NodeTypeDefinition,
  PropertySchema,
  RunInputs,
} from './graphTypes';
export { EXIT_CANVAS_LABELS, EXIT_FORM_LABELS, EXIT_NAMES, exitTarget, type ExitName } from './exits';
export { effectLabels, LOCAL_NODE_TYPES, NODE_TYPE_LABELS, nodeTypeLabel, RETRIED_NODE_TYPES, type EffectLabels } from './nodeTypes';
export { GRAPH_LIMITS, INPUT_KEY_PATTERN } from './limits';
export { isReference, resolveNodeConfig, resolveReference, resolveValue, type ReferenceScope } from './references';
export { scriptDisplayVersion, type VersionedScript } from './scriptDisplayVersion';
export {
  COLLECTION_EXTRACT_CODE,
  COLLECTION_HOSTS,
  COLLECTION_TEMPLATE_BUTTON,
  COLLECTION_TEMPLATE_NAME,
  COLLECTION_TEMPLATE_PLATFORM,
  collectionTemplateGraph,
  NEW_SCRIPT_PLACEHOLDER_URL,
  newScriptGraph,
} from './builtinGraphs';
