// An account's audit tab (the frame hands it to the account detail): its
// events, 20 a page, with a cursor stack.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { auditEventsApi } from '../../api/service';
import { detailTime } from '../../foundation/dateText';
import { currentCursor, FIRST_PAGE, nextPage, previousPage } from '../../ui/pagingStack';
import { READ_FAILED, RetryAlert } from '../../ui/QueryState';
import { failureText } from '../../foundation/failureText';
import { ACCOUNT_AUDIT_ACTIONS, actionLabel } from './auditActions';

/** The account actions' labels come from the audit log's table; other actions show as written. */
const auditActionLabel = (action: string) => (ACCOUNT_AUDIT_ACTIONS.includes(action) ? actionLabel(action) : action);
const auditResultLabel = (result: string) => (result === 'success' ? '成功' : result);

export function AccountAuditTab({ accountId }: { accountId: string }) {
  const [stack, setStack] = useState(FIRST_PAGE);
  const cursor = currentCursor(stack);
  const events = useQuery({
    queryKey: ['audit-events', 'account', accountId, cursor],
    queryFn: () => auditEventsApi.forTarget('account', accountId, cursor),
  });
  const forbidden = events.error && 'status' in events.error && events.error.status === 403;

  return (
    <section className="detail-card" aria-labelledby="account-audit-title">
      <h2 id="account-audit-title">账号操作日志</h2>
      <p className="page-description">按账号分页读取配置、会话和数据提交记录</p>
      {events.isPending ? (
        <p role="status">正在读取操作日志…</p>
      ) : forbidden ? (
        <p className="detail-empty">当前角色无权查看组织操作日志</p>
      ) : events.isError ? (
        <RetryAlert className="detail-failure" text={failureText(events.error, READ_FAILED)} onRetry={() => void events.refetch()} />
      ) : events.data.items.length === 0 ? (
        <p className="detail-empty">暂无账号操作记录</p>
      ) : (
        <ul className="audit-entries">
          {events.data.items.map((event) => (
            <li key={event.id} className="audit-entry">
              <span className="audit-action">{auditActionLabel(event.action)}</span>
              <span className="audit-actor">
                {event.actorName || '系统'}
                {event.actorEmail ? <span className="account-subline"> {event.actorEmail}</span> : null}
              </span>
              <span className="audit-time">{detailTime(event.occurredAt)}</span>
              <span className={event.result === 'success' ? 'audit-result is-success' : 'audit-result'}>
                {auditResultLabel(event.result)}
              </span>
            </li>
          ))}
        </ul>
      )}
      {events.data && (stack.length > 1 || events.data.nextCursor) ? (
        <nav className="page-paging" aria-label="日志分页">
          <button type="button" className="btn btn-sm" disabled={stack.length <= 1} onClick={() => setStack(previousPage(stack))}>
            上一页
          </button>
          <span>第 {stack.length} 页</span>
          <button
            type="button"
            className="btn btn-sm"
            disabled={!events.data.nextCursor}
            onClick={() => setStack(nextPage(stack, events.data?.nextCursor))}
          >
            下一页
          </button>
        </nav>
      ) : null}
    </section>
  );
}
