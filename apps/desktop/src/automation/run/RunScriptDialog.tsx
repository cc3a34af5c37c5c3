// "运行脚本：<name>": one run of a script version on an account of this
// computer, without adding a task; also resumes a run paused for a person.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { isServiceRefusal } from '../../api/keptRequestIds';
import { Dialog } from '../../ui/Dialog';
import { Select } from '../../ui/Select';
import {
  automationApi,
  scriptDisplayVersion,
  HumanTakeoverPause,
  NodeExecutionFailed,
  pausedRunTable,
  resumeAutomationRunLocally,
  startAutomationScriptRun,
} from '../../automation-engine';
import type { AutomationRun, AutomationScript, AutomationGraph, RunInputs } from '../../automation-engine';
import { TaskParameterForm } from '../parameters/TaskParameterForm';
import { automationErrorText } from '../runs/errorText';
import { runStateLabel, stepErrorLabel } from '../runs/labels';
import { RunDetailsDialog } from '../runs/RunDetailsDialog';
import { UNIVERSAL } from '../library/scriptRules';
import { ACCOUNT_SEARCH_DELAY_MS, useScriptAccounts, useUnlistedAccount } from './runAccounts';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import type { Account } from '../../api/records/accountRecord';
import { runRequestFor, undecidedRuns, type RunRequest } from './runRequest';
import { ErrorText } from '../../ui/ErrorText';
import { RetryAlert } from '../../ui/QueryState';

export const PAUSED_TEXT = '请先在此账号浏览器中核对操作结果，再点击“已核对，继续执行”。';

/** A run paused for a person, handed over with the values it runs with. */
export interface PausedScriptRun {
  run: AutomationRun;
  graph: AutomationGraph;
  version: number;
  displayVersion: number;
  accountId: string;
  inputs: RunInputs;
}

export interface RunScriptDialogProps {
  script: Pick<AutomationScript, 'id' | 'name' | 'platform' | 'version'> & Partial<AutomationScript>;
  /** Opened for a paused run: resume it instead of starting one. */
  paused?: PausedScriptRun;
  onClose(): void;
}

export function RunScriptDialog({ script, paused, onClose }: RunScriptDialogProps) {
  const { resumeAutomation } = usePageState();
  const { scope } = useSignedIn();
  const queryClient = useQueryClient();
  const desktop = isDesktop();
  const loaded = useQuery({
    queryKey: ['automation', 'run-script', script.id, script.version],
    queryFn: () => automationApi.getAutomationScript(script.id, script.version),
    enabled: !paused,
    refetchOnWindowFocus: false,
    retry: false,
  });
  const [typed, setTyped] = useState('');
  const search = useDebouncedValue(typed.trim(), ACCOUNT_SEARCH_DELAY_MS);
  const accounts = useScriptAccounts(script.platform, search, script.platform !== UNIVERSAL);
  const [accountId, setAccountId] = useState<string | null>(paused?.accountId ?? null);
  // The chosen account as it was listed: a search found it, and the list may be another search's now.
  const [picked, setPicked] = useState<Account | null>(null);
  const [inputs, setInputs] = useState<RunInputs>(paused?.inputs ?? {});
  const [uploading, setUploading] = useState(false);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [runId, setRunId] = useState<string | null>(paused?.run.id ?? null);
  const [pausedRunId, setPausedRunId] = useState<string | null>(paused?.run.id ?? null);
  const [completed, setCompleted] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const request = useRef<RunRequest | null>(null);

  const graph = paused?.graph ?? loaded.data?.graph;
  const version = paused?.version ?? loaded.data?.version ?? script.version;
  const displayVersion = paused?.displayVersion ?? (loaded.data ? scriptDisplayVersion(loaded.data) : scriptDisplayVersion(script));
  const listed = accounts.data?.accounts ?? [];
  const unlisted = useUnlistedAccount(paused?.accountId, accounts.data).data;
  // Listed now, else as a search listed it, else a paused run's account read by itself.
  const chosen = [...listed, picked, unlisted].find((account): account is Account => account?.id === accountId);
  const offered = chosen && !listed.includes(chosen) ? [chosen, ...listed] : listed;
  const options = offered.map((account) => ({
    value: account.id,
    label: account.displayName,
    description: `${account.platform}${account.state === 'available' ? '' : ' · 当前不可运行'}`,
    disabled: account.state !== 'available',
  }));
  const loading = (!paused && loaded.isPending) || accounts.isPending;
  const canRun = !busy && !uploading && !loading && desktop && Boolean(graph) && chosen?.state === 'available';

  const pausedBy = (failure: HumanTakeoverPause) => {
    setRunId(failure.runId);
    setPausedRunId(failure.runId);
    raisePageEvent(PAGE_EVENTS.automationStatus, { message: `任务已暂停：${failure.message}`, pausedRunId: failure.runId });
  };

  const settle = async (work: () => Promise<AutomationRun>) => {
    setBusy(true);
    setError(null);
    try {
      const run = await work();
      setRunId(run.id);
      // The service may answer a repeated request with the run it already ended.
      if (run.state === 'completed') return true;
      setError(`运行未完成：${runStateLabel(run.state)}`);
      return false;
    } catch (failure) {
      if (failure instanceof HumanTakeoverPause) pausedBy(failure);
      else if (failure instanceof NodeExecutionFailed) setError(stepErrorLabel(failure.errorCode));
      else setError(automationErrorText(failure, '运行失败，请重试'));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const run = async () => {
    if (!accountId || !canRun) return;
    const undecided = undecidedRuns(queryClient, scope, script.id);
    const next = runRequestFor(request.current, { version, accountId, inputs }, undecided.idFor);
    request.current = next;
    undecided.keep(next);
    await settle(async () => {
      let started;
      try {
        started = await startAutomationScriptRun(script.id, accountId, version, inputs, setProgress, next.id);
      } catch (failure) {
        if (isServiceRefusal(failure)) undecided.forget(next);
        throw failure;
      }
      undecided.forget(next);
      setRunId(started.run.id);
      const finished = await started.completion;
      setCompleted(finished.state === 'completed');
      return finished;
    });
  };

  const resume = async () => {
    if (!pausedRunId) return;
    const resumed = pausedRunId;
    setPausedRunId(null);
    const done = await settle(() => resumeAutomationRunLocally(resumed, setProgress));
    if (done) {
      setCompleted(true);
      resumeAutomation();
    } else {
      // A new pause named its run; after any other failure the run waits
      // only when it was refused before going on (a failed run is over).
      setPausedRunId((current) => current ?? (pausedRunTable.has(resumed) ? resumed : null));
    }
  };

  return (
    <Dialog
      open
      title={`运行脚本：${script.name}`}
      className="run-script-dialog"
      busy={busy}
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onClose}>
            关闭
          </button>
          {runId ? (
            <button type="button" className="btn" onClick={() => setDetailsOpen(true)}>
              查看执行详情
            </button>
          ) : null}
          {pausedRunId ? (
            <button type="button" className="btn btn-primary" disabled={busy || !desktop} onClick={() => void resume()}>
              已核对，继续执行
            </button>
          ) : completed ? null : (
            <button type="button" className="btn btn-primary" disabled={!canRun} onClick={() => void run()}>
              立即运行
            </button>
          )}
        </>
      }
    >
      <div className="run-script-body">
        <p className="run-script-intro">{`选择浏览器账号，在当前电脑执行 v${displayVersion}。本次运行不会添加账号自动化配置，可在脚本详情的运行历史中查看记录。`}</p>
        {loaded.isError && !paused ? (
          <RetryAlert
            text={automationErrorText(loaded.error, '读取脚本失败，请重试')}
            onRetry={() => void loaded.refetch()}
            busy={loaded.isFetching}
          />
        ) : null}
        <div className="field">
          <Select
            label="浏览器账号"
            searchable
            searchPlaceholder="搜索账号"
            placeholder="选择适用账号"
            value={accountId}
            options={options}
            disabled={busy || Boolean(paused)}
            onSearchChange={setTyped}
            onChange={(value) => {
              setAccountId(value);
              setPicked(listed.find((account) => account.id === value) ?? null);
            }}
          />
          {accounts.isError ? (
            <RetryAlert
              text={automationErrorText(accounts.error, '读取账号失败，请重试')}
              onRetry={() => void accounts.refetch()}
              busy={accounts.isFetching}
            />
          ) : accounts.data && options.length === 0 ? (
            <p className="run-script-hint">暂无匹配的可操作账号，可调整搜索条件。</p>
          ) : accounts.data?.cut && !paused ? (
            <p className="run-script-hint">仅展示前 100 项，请搜索具体账号。</p>
          ) : null}
        </div>
        <TaskParameterForm
          inputs={graph?.inputs}
          values={inputs}
          onChange={setInputs}
          disabled={busy || Boolean(paused)}
          onUploadingChange={setUploading}
        />
        {!desktop ? <p className="alert alert-warning">请在 Ostrelin 桌面客户端中运行。</p> : null}
        {pausedRunId ? <p className="alert alert-warning">{PAUSED_TEXT}</p> : null}
        {progress ? (
          <p className="run-script-progress" role="status">
            {progress}
          </p>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
      </div>
      <RunDetailsDialog runId={detailsOpen ? runId : null} onClose={() => setDetailsOpen(false)} />
    </Dialog>
  );
}
