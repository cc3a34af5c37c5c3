// The page "操作记录": the organisation's audit events, filtered by action,
// actor and dates, a page of 30 at a time, with links to their objects.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';

import { useNavigation, useSignedIn } from '../../workspace/workspaceContext';
import { DayField } from '../../ui/DayField';
import { Select } from '../../ui/Select';
import { RetryAlert } from '../../ui/QueryState';
import { ActionFilterMenu } from './ActionFilterMenu';
import { actionLabel } from './auditActions';
import { hasFilters } from './auditQuery';
import { AUDIT_FILTERS_KEY, auditApi, type AuditActor, type AuditEvent } from './auditRecords';
import { targetCell } from './targetCell';
import { useAuditLog } from './useAuditLog';
import '../../ui/DataTable.css';
import './audit.css';
import { failureText } from '../../foundation/failureText';

const SHORT = new Intl.DateTimeFormat('zh-CN', { dateStyle: 'short', timeStyle: 'short' });
const FULL = new Intl.DateTimeFormat('zh-CN', { dateStyle: 'full', timeStyle: 'long' });

function timeTexts(value: string): { short: string; full: string } {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return { short: value, full: value };
  return { short: SHORT.format(date), full: FULL.format(date) };
}

function actorOption(actor: AuditActor) {
  const label = actor.name || actor.email || '未知用户';
  return { value: actor.id, label, description: actor.name && actor.email ? actor.email : undefined };
}

export function AuditPage() {
  const { permissions } = useSignedIn();
  const log = useAuditLog();
  // Read afresh each time the page opens: members come and go.
  const actors = useQuery({ queryKey: AUDIT_FILTERS_KEY, queryFn: auditApi.filters, refetchOnMount: 'always' });
  const actorOptions = useMemo(() => [{ value: '', label: '全部操作者' }, ...(actors.data?.actors ?? []).map(actorOption)], [actors.data]);
  const { filters } = log;
  const paging = log.page > 0 || log.nextCursor !== '';

  return (
    <section className="audit-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">操作记录</h1>
          <p className="page-description">查看组织内重要变更与账号会话记录</p>
        </div>
        <button type="button" className="btn" disabled={log.loading} onClick={log.reload}>
          刷新
        </button>
      </header>

      <div className="audit-filters">
        <ActionFilterMenu value={filters.action} onChange={(action) => log.setFilters({ action })} />
        <div className="audit-filter-field">
          <Select label="操作者" value={filters.actorId} options={actorOptions} onChange={(actorId) => log.setFilters({ actorId })} />
        </div>
        <DayField
          className="audit-filter-field"
          label="开始日期"
          value={filters.startDate}
          onChange={(startDate) => log.setFilters({ startDate })}
        />
        <DayField
          className="audit-filter-field"
          label="结束日期"
          value={filters.endDate}
          onChange={(endDate) => log.setFilters({ endDate })}
        />
        {hasFilters(filters) ? (
          <button type="button" className="btn btn-ghost audit-clear" onClick={log.clearFilters}>
            清除筛选
          </button>
        ) : null}
      </div>

      {actors.isError ? (
        <RetryAlert
          tone="warning"
          className="audit-filters-error"
          text={`筛选项加载失败：${failureText(actors.error, '无法读取筛选项')}`}
          onRetry={() => void actors.refetch()}
        />
      ) : null}

      {log.error ? (
        <RetryAlert className="audit-error" text={log.error} onRetry={log.retryable ? log.reload : undefined} busy={log.loading} />
      ) : null}

      {log.events.length > 0 ? (
        <EventTable events={log.events} manage={permissions.manage} />
      ) : log.loading ? (
        <p className="page-state" role="status">
          正在读取操作记录…
        </p>
      ) : !log.error ? (
        <div className="page-state">
          <p className="audit-empty-title">暂无操作记录</p>
          <p>后续的重要操作会显示在这里。</p>
        </div>
      ) : null}

      {paging ? (
        <nav className="page-paging" aria-label="分页">
          <button type="button" className="btn btn-sm" disabled={log.loading || log.page === 0} onClick={log.previousPage}>
            上一页
          </button>
          <span>第 {log.page + 1} 页</span>
          <button type="button" className="btn btn-sm" disabled={log.loading || !log.nextCursor} onClick={log.nextPage}>
            下一页
          </button>
        </nav>
      ) : null}
    </section>
  );
}

function EventTable({ events, manage }: { events: readonly AuditEvent[]; manage: boolean }) {
  return (
    <div className="data-table-wrap">
      <table className="data-table data-table-wrapping audit-table">
        <thead>
          <tr>
            <th scope="col">时间</th>
            <th scope="col">操作</th>
            <th scope="col">操作者</th>
            <th scope="col">对象</th>
            <th scope="col">结果</th>
          </tr>
        </thead>
        <tbody>
          {events.map((event) => {
            const time = timeTexts(event.occurredAt);
            return (
              <tr key={event.id}>
                <td className="audit-time" title={time.full}>
                  {time.short}
                </td>
                <td>{actionLabel(event.action)}</td>
                <td>
                  <div>{event.actorName || '系统'}</div>
                  {event.actorEmail ? <div className="audit-sub">{event.actorEmail}</div> : null}
                </td>
                <td>
                  <TargetView event={event} manage={manage} />
                </td>
                <td>{event.result === 'success' ? '成功' : event.result}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function TargetView({ event, manage }: { event: AuditEvent; manage: boolean }) {
  const { openAuditTarget } = useNavigation();
  const cell = targetCell(event, manage);
  return (
    <div className="audit-target">
      <span className="audit-badge">{cell.type}</span>
      {cell.kind === 'link' ? (
        <button
          type="button"
          className="audit-target-link"
          title={cell.tooltip}
          onClick={() =>
            openAuditTarget({
              type: event.targetType,
              id: event.targetId ?? '',
              name: event.targetName,
              archived: event.targetArchived === true,
            })
          }
        >
          {cell.text}
        </button>
      ) : (
        <span title={cell.tooltip}>{cell.text}</span>
      )}
      {cell.deleted ? <span className="audit-deleted">已删除</span> : null}
    </div>
  );
}
