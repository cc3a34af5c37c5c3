// What the front end sends with "execute_automation_node" and what it relies
// on in the extension's answer.
import type { AutomationNode } from '../graph/graphTypes';

/** Arguments of "execute_automation_node". */
export interface ExecuteNodeArgs {
  sessionId: string;
  /** A new UUID for every attempt (the agent executor uses its request id). */
  commandId: string;
  node: unknown;
  /** ISO-8601 instant. */
  deadlineAt: string;
}

/** The extension's result message as the bridge returns it. */
export interface NodeExecutionResult {
  kind?: string;
  sessionId?: string;
  commandId?: string;
  /** "finished", "failed"; anything else leaves the outcome uncertain. */
  state?: string;
  errorCode?: string | null;
  message?: string | null;
  output?: Record<string, unknown> | null;
}

/** A script node as sent: the whole node with its resolved config. */
export interface SentScriptNode extends AutomationNode {
  config: Record<string, unknown> & { automation: true };
}

/** Deadlines of script nodes and of the failure screenshot. */
export const NODE_DEADLINE_MS = 30_000;
export const FAILURE_SCREENSHOT_DEADLINE_MS = 10_000;

/** The deadline text `ms` after `now`. */
export function deadlineAt(now: number, ms: number): string {
  return new Date(now + ms).toISOString();
}

/** The node that photographs the page after a failure. */
export function failureScreenshotNode(): AutomationNode {
  return { id: 'failure_screenshot', type: 'browser.screenshot', version: 1, config: {}, next: {} };
}
