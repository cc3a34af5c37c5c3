// The notice of a run paused for a person that the frame handed over, and
// the run dialog that resumes it.
import { useState } from 'react';

import { automationApi, scriptDisplayVersion } from '../../automation-engine';
import type { AutomationScript } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { RunScriptDialog, type PausedScriptRun } from './RunScriptDialog';

interface Opened {
  script: AutomationScript;
  paused?: PausedScriptRun;
}

export function PausedRunNotice({ runId }: { runId: string }) {
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [opened, setOpened] = useState<Opened | null>(null);

  const open = async () => {
    setOpening(true);
    setError(null);
    try {
      const run = await automationApi.getAutomationRun(runId);
      const task = await automationApi.getAutomationTask(run.taskId);
      const script = await automationApi.getAutomationScript(task.scriptId, task.scriptVersion);
      const resumable = run.state === 'paused_for_human' && (run.scriptId ?? task.scriptId) === script.id;
      setOpened({
        script,
        paused: resumable
          ? {
              run,
              graph: run.graph ?? script.graph ?? { schemaVersion: 1, entry: '', nodes: [] },
              version: run.scriptVersion ?? script.version,
              displayVersion: run.displayVersion ?? scriptDisplayVersion(script),
              accountId: run.accountId,
              inputs: run.inputs ?? {},
            }
          : undefined,
      });
    } catch (failure) {
      setError(automationErrorText(failure, '读取暂停的运行失败，请重试'));
    } finally {
      setOpening(false);
    }
  };

  return (
    <div className="alert alert-warning automation-paused" role="status">
      <span>有一项执行已暂停，请核对账号浏览器后继续。</span>
      <button type="button" className="btn btn-sm" disabled={opening} onClick={() => void open()}>
        继续暂停的运行
      </button>
      {error ? <span className="automation-paused-error">{error}</span> : null}
      {opened ? <RunScriptDialog script={opened.script} paused={opened.paused} onClose={() => setOpened(null)} /> : null}
    </div>
  );
}
