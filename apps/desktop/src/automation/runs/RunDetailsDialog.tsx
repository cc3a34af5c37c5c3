// "执行详情": one run with every step it recorded, its screenshots, and the
// deletion of a finished run's record.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { Dialog } from '../../ui/Dialog';
import { DangerDialog } from '../../ui/DangerDialog';
import { automationApi, nodeTypeLabel, type AutomationRun, type NodeRunRecord } from '../../automation-engine';
import { automationErrorText } from './errorText';
import { fullDateTime, stepDuration } from './formats';
import {
  businessOutcomeLabel,
  commitOutcomeLabel,
  DELETABLE_RUN_STATES,
  executionTargetLabel,
  outputMemberLabel,
  outputValueText,
  runStateLabel,
  stepErrorLabel,
} from './labels';
import { sortedNodeRecords } from './nodeRecords';
import { ScreenshotViewer } from './ScreenshotViewer';
import './runs.css';
import { QueryState } from '../../ui/QueryState';

export const runDetailsQueryKey = (runId: string) => ['automation', 'run-details', runId] as const;

interface RunDetails {
  run: AutomationRun;
  records: NodeRunRecord[];
}

async function readRunDetails(runId: string): Promise<RunDetails> {
  const [run, nodes] = await Promise.all([automationApi.getAutomationRun(runId), automationApi.listAutomationNodeRuns(runId)]);
  return { run, records: sortedNodeRecords(nodes?.items ?? []) };
}

export interface RunDetailsDialogProps {
  /** The run shown; null closes the dialog. */
  runId: string | null;
  onClose(): void;
  /** After the run's record was deleted (the dialog closes itself through onClose). */
  onDeleted?(runId: string): void;
}

export function RunDetailsDialog({ runId, onClose, onDeleted }: RunDetailsDialogProps) {
  return runId ? <OpenRunDetails runId={runId} onClose={onClose} onDeleted={onDeleted} /> : null;
}

function OpenRunDetails({ runId, onClose, onDeleted }: RunDetailsDialogProps & { runId: string }) {
  const details = useQuery({
    queryKey: runDetailsQueryKey(runId),
    queryFn: () => readRunDetails(runId),
    refetchOnWindowFocus: false,
    retry: false,
    staleTime: 0,
  });
  const [confirming, setConfirming] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);

  const run = details.data?.run;
  const deletable = run !== undefined && DELETABLE_RUN_STATES.has(run.state);

  const remove = async () => {
    setDeleteError(null);
    try {
      await automationApi.deleteAutomationRun(runId);
    } catch (error) {
      setDeleteError(automationErrorText(error, '删除运行记录失败，请重试'));
      throw error;
    }
    setConfirming(false);
    onDeleted?.(runId);
    onClose();
  };

  return (
    <Dialog
      open
      title="执行详情"
      className="run-details-dialog"
      onClose={onClose}
      actions={
        <>
          {deletable ? (
            <button type="button" className="btn btn-danger run-details-delete" onClick={() => setConfirming(true)}>
              删除运行记录
            </button>
          ) : null}
          {details.isError ? null : (
            <button type="button" className="btn" disabled={details.isFetching} onClick={() => void details.refetch()}>
              刷新详情
            </button>
          )}
          <button type="button" className="btn btn-primary" onClick={onClose}>
            关闭
          </button>
        </>
      }
    >
      <QueryState
        query={details}
        className="run-state-line"
        loading="正在读取执行详情…"
        failure="读取执行详情失败，请重试"
        inline
        retryWhileFetching
      >
        {(data) => <RunDetailsBody run={data.run} records={data.records} />}
      </QueryState>
      <DangerDialog
        open={confirming}
        title="删除运行记录"
        description="此运行记录、步骤结果和关联截图将一并删除，删除后无法恢复。"
        confirmLabel="删除记录及截图"
        error={deleteError}
        onConfirm={remove}
        onCancel={() => {
          setConfirming(false);
          setDeleteError(null);
        }}
      />
    </Dialog>
  );
}

function RunDetailsBody({ run, records }: RunDetails) {
  const version = run.displayVersion ?? run.scriptVersion;
  const finished = records.filter((record) => record.state === 'finished').length;
  return (
    <div className="run-details">
      <header className="run-details-head">
        <div>
          <h3>{run.scriptName || '未命名脚本'}</h3>
          <p>
            {fullDateTime(run.createdAt)} · {version ? `v${version}` : '版本待加载'}
          </p>
        </div>
        <span className={`run-state run-state-${run.state}`}>{runStateLabel(run.state)}</span>
      </header>
      <dl className="run-facts">
        <div>
          <dt>平台操作结果</dt>
          <dd>{businessOutcomeLabel(run.businessOutcome)}</dd>
        </div>
        <div>
          <dt>浏览器数据保存</dt>
          <dd>{commitOutcomeLabel(run.commitOutcome)}</dd>
        </div>
        <div>
          <dt>执行位置</dt>
          <dd>{executionTargetLabel(run.executionTarget)}</dd>
        </div>
        <div>
          <dt>执行编号</dt>
          <dd className="run-id">{run.id}</dd>
        </div>
      </dl>
      {run.failureScreenshotId ? (
        <section className="run-section" aria-label="失败现场截图">
          <h4>失败现场截图</h4>
          <ScreenshotViewer runId={run.id} screenshotId={run.failureScreenshotId} />
        </section>
      ) : null}
      <section className="run-section" aria-label="执行步骤">
        <h4>
          执行步骤 <span className="run-section-count">{`${records.length} 条记录 · ${finished} 条完成`}</span>
        </h4>
        {records.length === 0 ? (
          <div className="run-empty">
            <strong>暂无步骤记录</strong>
            <p>任务开始执行后，步骤结果会显示在这里。</p>
          </div>
        ) : (
          <ol className="run-steps">
            {records.map((record, index) => (
              <RunStep key={record.id || `${record.nodeId}:${record.attempt}`} run={run} record={record} ordinal={index + 1} />
            ))}
          </ol>
        )}
      </section>
    </div>
  );
}

function marker(record: NodeRunRecord, ordinal: number): string {
  if (record.state === 'finished') return '✓';
  if (record.state === 'failed') return '✕';
  if (record.state === 'unknown') return '?';
  return String(ordinal);
}

function RunStep({ run, record, ordinal }: { run: AutomationRun; record: NodeRunRecord; ordinal: number }) {
  const [outputShown, setOutputShown] = useState(false);
  const type = run.graph?.nodes?.find((node) => node.id === record.nodeId)?.type;
  const artifactId = record.output?.artifactId;
  const output = Object.entries(record.output ?? {});
  return (
    <li className={`run-step run-step-${record.state}`}>
      <span className="run-step-marker" aria-hidden="true">
        {marker(record, ordinal)}
      </span>
      <div className="run-step-body">
        <div className="run-step-head">
          <strong>{type ? nodeTypeLabel(type) : record.nodeId}</strong>
          <span className={`run-state run-state-${record.state}`}>{runStateLabel(record.state)}</span>
        </div>
        <p className="run-step-meta">
          {record.nodeId}
          {record.attempt >= 2 ? ` · 第 ${record.attempt} 次尝试` : ''}
        </p>
        <p className="run-step-meta">
          {fullDateTime(record.startedAt)} · 耗时 {stepDuration(record)}
        </p>
        {record.errorCode ? (
          <p className="alert alert-error run-step-error">
            {stepErrorLabel(record.errorCode)}
            <span className="run-step-code">错误码：{record.errorCode}</span>
          </p>
        ) : null}
        {type === 'browser.screenshot' && typeof artifactId === 'string' && artifactId ? (
          <ScreenshotViewer runId={run.id} screenshotId={artifactId} />
        ) : null}
        {output.length > 0 ? (
          <div className="run-step-output">
            <button
              type="button"
              className="btn btn-sm btn-ghost"
              aria-expanded={outputShown}
              onClick={() => setOutputShown((shown) => !shown)}
            >
              查看步骤输出
            </button>
            {outputShown ? (
              <dl>
                {output.map(([key, value]) => (
                  <div key={key}>
                    <dt>{outputMemberLabel(key)}</dt>
                    <dd>
                      <pre>{outputValueText(value)}</pre>
                    </dd>
                  </div>
                ))}
              </dl>
            ) : null}
          </div>
        ) : null}
      </div>
    </li>
  );
}
