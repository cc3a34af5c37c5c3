// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { toolsOf, type AgentToolName } from './agentTools';
import { browserNodeType } from './browserNode';
import { AGENT_MESSAGES } from './messages';
import { runAutomationTool } from './runAutomationTool';
import { runContentTool } from './runContentTool';

// Calls that answer anything with a record of a current, unarchived item.
const anyCalls = new Proxy(
  {},
  { get: () => async () => ({ id: 'c1', revision: 1, archivedAt: null, items: [], total: 0, valid: true }) },
) as never;

async function failureOf(work: () => Promise<unknown>): Promise<string | null> {
  try {
    await work();
    return null;
  } catch (failure) {
    return failure instanceof Error ? failure.message : String(failure);
  }
}

const active = async () => undefined;

// upload_media is carried out by the shell's upload command (desktopToolContext), the rest by the runners.
const RUNNERS: Array<[AgentToolName, () => Promise<unknown>]> = [
  ...toolsOf('content')
    .filter((tool) => tool !== 'upload_media')
    .map((tool): [AgentToolName, () => Promise<unknown>] => [
      tool,
      () => runContentTool(tool, { contentId: 'c1', revision: 1 }, anyCalls, active),
    ]),
  ...toolsOf('automation').map((tool): [AgentToolName, () => Promise<unknown>] => [
    tool,
    () => runAutomationTool(tool, { scriptId: 's1', runId: 'r1', graph: { nodes: [], edges: [] } }, anyCalls, active),
  ]),
];

describe('agent tools', () => {
  it.each(RUNNERS)('%s is carried out by the runner of its handler', async (_tool, run) => {
    expect(await failureOf(run)).not.toBe(AGENT_MESSAGES.unsupported);
  });

  it.each(toolsOf('browser').filter((tool) => tool !== 'start_account' && tool !== 'stop_account'))('%s sends a browser node', (tool) => {
    expect(browserNodeType(tool, { action: 'click' })).not.toBeNull();
  });
});
