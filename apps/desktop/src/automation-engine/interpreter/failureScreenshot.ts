// The photograph of the page a run failed on, kept with the run.
import { deadlineAt, FAILURE_SCREENSHOT_DEADLINE_MS, failureScreenshotNode } from '../contract/nodeContract';
import { runLease, type InterpreterEnvironment, type Progress, type SessionLease } from './environment';
import { messageOf, MESSAGES } from './errors';

/** Takes and uploads the failure screenshot; reports the outcome as progress and never throws. */
export async function saveFailureScreenshot(
  env: InterpreterEnvironment,
  runId: string,
  lease: SessionLease,
  progress: Progress,
): Promise<void> {
  progress('任务失败，保存现场截图…');
  try {
    const commandId = env.newId();
    const result = await env.shell.executeNode({
      sessionId: lease.sessionId,
      commandId,
      node: failureScreenshotNode(),
      deadlineAt: deadlineAt(env.clock.now(), FAILURE_SCREENSHOT_DEADLINE_MS),
    });
    const dataUrl = result.output?.dataUrl;
    if (result.state !== 'finished' || typeof dataUrl !== 'string') {
      throw new Error(result.errorCode || MESSAGES.screenshotUnavailable);
    }
    await env.service.uploadAutomationFailureScreenshot(runId, commandId, runLease(lease), dataUrl);
    progress('失败现场截图已上传，正在结束任务…');
  } catch (error) {
    progress(`失败现场截图保存失败：${messageOf(error)}；正在结束任务…`);
  }
}
