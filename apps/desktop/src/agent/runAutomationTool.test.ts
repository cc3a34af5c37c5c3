import { afterEach, describe, expect, it, vi } from 'vitest';

import { HumanTakeoverPause, type AutomationRun, type StartedRun } from '../automation-engine';
import { PAGE_EVENTS } from '../foundation/storage';
import { runAutomationTool, type AutomationCalls } from './runAutomationTool';

const active = async () => undefined;

function calls(over: Partial<AutomationCalls> = {}): AutomationCalls {
  const refuse = async () => {
    throw new Error('unexpected call');
  };
  return {
    getAutomationSchema: refuse,
    getAutomationScript: refuse,
    validateAutomationScript: refuse,
    createAutomationScriptIdempotent: refuse,
    publishAutomationScript: refuse,
    listAutomationRuns: refuse,
    getAutomationRun: refuse,
    listAutomationNodeRuns: refuse,
    startScript: refuse,
    ...over,
  } as AutomationCalls;
}

function started(completion: Promise<AutomationRun>): StartedRun {
  return { run: { id: 'run-1', state: 'running' } as AutomationRun, completion };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('automation tools', () => {
  it.each([
    ['fails', new Error('节点超时'), { message: '脚本执行失败：节点超时' }],
    ['pauses for a person', new HumanTakeoverPause('run-1', '请完成验证码'), { message: '脚本已暂停：请完成验证码', pausedRunId: 'run-1' }],
  ])('answers as soon as the run exists, and tells the workspace when it later %s', async (_name, failure, detail) => {
    let end!: (failure: unknown) => void;
    const completion = new Promise<AutomationRun>((_resolve, reject) => {
      end = reject;
    });
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(PAGE_EVENTS.automationStatus, listener);
    const startScript = vi.fn(async () => started(completion));
    const answer = await runAutomationTool(
      'run_automation_script',
      { scriptId: 's', accountId: 'a', scriptVersion: 3, requestId: 'req-1' },
      calls({ startScript }),
      active,
    );
    expect(answer).toEqual({ runId: 'run-1', state: 'running' });
    expect(startScript).toHaveBeenCalledWith('s', 'a', 3, {}, expect.any(Function), 'req-1', active);
    end(failure);
    await vi.waitFor(() => expect(heard).toEqual([detail]));
    window.removeEventListener(PAGE_EVENTS.automationStatus, listener);
  });

  it('saves a script only after validation, and sends no name when none was given', async () => {
    const publish = vi.fn(async () => ({ id: 's-1', name: '旧名' }) as never);
    const changed = vi.fn();
    window.addEventListener(PAGE_EVENTS.automationScriptsChanged, changed);
    const answer = await runAutomationTool(
      'update_automation_script',
      { scriptId: 's-1', graph: { nodes: [] } },
      calls({
        getAutomationScript: async () => ({ id: 's-1', name: '旧名', platform: 'TikTok' }) as never,
        validateAutomationScript: async (body) => {
          expect(body).toEqual({ name: '旧名', platform: 'TikTok', graph: { nodes: [] } });
          return { valid: true };
        },
        publishAutomationScript: publish,
      }),
      active,
    );
    expect(answer).toEqual({ id: 's-1', name: '旧名', editPath: '/automation/scripts/s-1' });
    expect(publish).toHaveBeenCalledWith('s-1', { nodes: [] }, undefined);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener(PAGE_EVENTS.automationScriptsChanged, changed);
  });
});
