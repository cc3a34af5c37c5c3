// The agent area: what other areas use.
// - useAgentGateway(principal): mounted once by the signed-in workspace.
export { useAgentGateway } from './useAgentGateway';
export { executeToolRequest } from './executeToolRequest';
export type { ExecutionResult } from './executionResult';
export type { ToolContext } from './toolContext';
