// A table of runs, newest first as given: when (with the version and where it
// ran), optionally the account, the state, the platform action and the data
// save, and a button that opens the run's details. A row is drawn again only
// when its run or the table's callback changes.
import { memo } from 'react';

import type { AutomationRun } from '../../automation-engine';
import { fullDateTime } from './formats';
import { businessOutcomeLabel, commitOutcomeLabel, executionTargetLabel, runStateLabel } from './labels';
import '../../ui/DataTable.css';
import './runs.css';

export interface RunTableProps {
  runs: readonly AutomationRun[];
  /** The first column's heading ("运行时间", "执行时间"). */
  timeHeading: string;
  /** The hidden heading of the details buttons' column. */
  actionHeading: string;
  /** A column with the account each run ran on. */
  withAccount?: boolean;
  onOpen(run: AutomationRun): void;
}

interface RunRowProps {
  run: AutomationRun;
  withAccount: boolean;
  onOpen(run: AutomationRun): void;
}

const RunRow = memo(function RunRow({ run, withAccount, onOpen }: RunRowProps) {
  return (
    <tr>
      <td>
        <span className="run-table-time">{fullDateTime(run.createdAt)}</span>
        <span className="run-table-facts">{`v${run.displayVersion ?? run.scriptVersion ?? '?'} · ${executionTargetLabel(run.executionTarget)}`}</span>
      </td>
      {withAccount ? <td>{run.accountName || run.accountId}</td> : null}
      <td>
        <span className={`run-state run-state-${run.state}`}>{runStateLabel(run.state)}</span>
      </td>
      <td>{businessOutcomeLabel(run.businessOutcome)}</td>
      <td>{commitOutcomeLabel(run.commitOutcome)}</td>
      <td>
        <button type="button" className="btn btn-sm" onClick={() => onOpen(run)}>
          查看详情
        </button>
      </td>
    </tr>
  );
});

export function RunTable({ runs, timeHeading, actionHeading, withAccount = false, onOpen }: RunTableProps) {
  return (
    <div className="data-table-wrap">
      <table className="data-table">
        <thead>
          <tr>
            <th scope="col">{timeHeading}</th>
            {withAccount ? <th scope="col">浏览器账号</th> : null}
            <th scope="col">执行状态</th>
            <th scope="col">平台操作</th>
            <th scope="col">数据保存</th>
            <th scope="col">
              <span className="visually-hidden">{actionHeading}</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {runs.map((run) => (
            <RunRow key={run.id} run={run} withAccount={withAccount} onOpen={onOpen} />
          ))}
        </tbody>
      </table>
    </div>
  );
}
