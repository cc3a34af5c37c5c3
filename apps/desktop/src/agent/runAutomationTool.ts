// The automation tools over the automation service client: scripts saved only
// after validation, and script runs started here and left running.
import { HumanTakeoverPause, type AutomationApi, type AutomationGraph, type StartedRun } from '../automation-engine';
import { PAGE_EVENTS, raisePageEvent, type AutomationStatusDetail } from '../foundation/storage';
import { errorMessage } from '../foundation/errorMessage';
import { AGENT_MESSAGES } from './messages';
import type { ToolArguments } from './toolContext';

export type AutomationCalls = Pick<
  AutomationApi,
  | 'getAutomationSchema'
  | 'getAutomationScript'
  | 'validateAutomationScript'
  | 'createAutomationScriptIdempotent'
  | 'publishAutomationScript'
  | 'listAutomationRuns'
  | 'getAutomationRun'
  | 'listAutomationNodeRuns'
> & {
  /** The interpreter's local run of a script version (precheck: the active check). */
  startScript(
    scriptId: string,
    accountId: string,
    scriptVersion: number,
    inputs: Record<string, unknown>,
    progress: (text: string) => void,
    requestId: string,
    precheck: () => Promise<void>,
  ): Promise<StartedRun>;
};

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

function withEditPath(saved: { id: string }): unknown {
  return { ...saved, editPath: `/automation/scripts/${saved.id}` };
}

/** Tells the workspace when a run an agent started fails or waits for a person later on. */
function reportLater(started: StartedRun): void {
  started.completion.catch((failure: unknown) => {
    const detail: AutomationStatusDetail =
      failure instanceof HumanTakeoverPause
        ? { message: `脚本已暂停：${errorMessage(failure)}`, pausedRunId: started.run.id }
        : { message: `脚本执行失败：${errorMessage(failure)}` };
    raisePageEvent(PAGE_EVENTS.automationStatus, detail);
  });
}

export async function runAutomationTool(
  tool: string,
  args: ToolArguments,
  calls: AutomationCalls,
  active: () => Promise<void>,
): Promise<unknown> {
  await active();
  const graph = args.graph as AutomationGraph;
  switch (tool) {
    case 'get_automation_schema':
      return calls.getAutomationSchema();
    case 'get_automation_script':
      return calls.getAutomationScript(String(args.scriptId));
    case 'validate_automation_script':
      return calls.validateAutomationScript({ name: String(args.name), platform: String(args.platform), graph });
    case 'create_automation_script': {
      const body = { name: String(args.name), platform: String(args.platform), graph };
      const validation = await calls.validateAutomationScript(body);
      if (!validation.valid) return validation;
      await active();
      const saved = await calls.createAutomationScriptIdempotent({ ...body, requestId: String(args.requestId) });
      raisePageEvent(PAGE_EVENTS.automationScriptsChanged);
      return withEditPath(saved);
    }
    case 'update_automation_script': {
      const script = await calls.getAutomationScript(String(args.scriptId));
      const name = text(args.name);
      const validation = await calls.validateAutomationScript({ name: name ?? script.name, platform: script.platform, graph });
      if (!validation.valid) return validation;
      await active();
      // Without a new name the body carries only the graph (JSON leaves the undefined name out).
      const saved = await calls.publishAutomationScript(script.id, graph, name as string);
      raisePageEvent(PAGE_EVENTS.automationScriptsChanged);
      return withEditPath(saved);
    }
    case 'run_automation_script': {
      const started = await calls.startScript(
        String(args.scriptId),
        String(args.accountId),
        Number(args.scriptVersion),
        (args.inputs as Record<string, unknown> | undefined) ?? {},
        () => undefined,
        String(args.requestId),
        active,
      );
      reportLater(started);
      return { runId: started.run.id, state: started.run.state };
    }
    case 'list_automation_runs':
      return calls.listAutomationRuns({
        limit: typeof args.limit === 'number' ? args.limit : 20,
        accountId: text(args.accountId),
        scriptId: text(args.scriptId),
        cursor: text(args.cursor),
      });
    case 'get_automation_run': {
      const run = await calls.getAutomationRun(String(args.runId));
      await active();
      const nodes = await calls.listAutomationNodeRuns(String(args.runId));
      return { run, nodes: nodes.items };
    }
    default:
      throw new Error(AGENT_MESSAGES.unsupported);
  }
}
