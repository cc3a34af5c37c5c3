// The automation engine: what a script is (the graph model and its node
// catalogue vocabulary), what the extension is sent (the node contract), the
// service's automation calls and records, the interpreter that runs a graph
// node by node, and the scheduled runs. It draws no page: the automation pages
// (automation/), the agent's tools and the frame build on it through this file.

// The graph model: its records, exits, node type labels, limits, the
// versions shown and the built-in graphs.
export {
  COLLECTION_TEMPLATE_BUTTON,
  COLLECTION_TEMPLATE_NAME,
  COLLECTION_TEMPLATE_PLATFORM,
  collectionTemplateGraph,
  effectLabels,
  EXIT_CANVAS_LABELS,
  EXIT_FORM_LABELS,
  exitTarget,
  GRAPH_LIMITS,
  INPUT_KEY_PATTERN,
  newScriptGraph,
  nodeTypeLabel,
  scriptDisplayVersion,
  type AutomationGraph,
  type AutomationNode,
  type CanvasPosition,
  type ExitName,
  type GraphInput,
  type GraphInputType,
  type NodeTypeDefinition,
  type PropertySchema,
  type RunInputs,
} from './graph';
export { graphShapeProblem } from './graph/graphShape';

// The service client and its records.
export { automationApi, runQueryKeys, type AutomationApi } from './api';
export type {
  AutomationRecording,
  AutomationRun,
  AutomationScript,
  AutomationScriptReference,
  AutomationScriptVersion,
  AutomationTask,
  NodeRunRecord,
  PublicSubmission,
} from './api';

// The interpreter: runs started, resumed and paused.
export {
  HumanTakeoverPause,
  NodeExecutionFailed,
  pausedRunTable,
  resumeAutomationRun,
  resumeAutomationRunLocally,
  runAutomationTaskLocally,
  startAutomationScriptRun,
  type StartedRun,
} from './interpreter';

// Scheduled local runs.
export { useScheduledTaskRunner } from './schedule';
