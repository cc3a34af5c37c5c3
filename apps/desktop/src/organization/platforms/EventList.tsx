// The tab "连接记录": the connection's most recent events.
import type { UseQueryResult } from '@tanstack/react-query';

import { QueryFailure } from './QueryFailure';
import { eventLabel, eventTimeText, type ConnectionEvent } from './platformRecords';

export function EventList({ events }: { events: UseQueryResult<{ items: ConnectionEvent[] }> }) {
  if (events.isPending)
    return (
      <p className="org-state" role="status">
        正在加载…
      </p>
    );
  if (events.isError) return <QueryFailure error={events.error} onRetry={() => void events.refetch()} />;
  return (
    <>
      <ul className="pc-events">
        {events.data.items.map((event) => (
          <li key={event.id}>
            <span>{eventLabel(event.action)}</span>
            <time dateTime={event.createdAt}>{eventTimeText(event.createdAt)}</time>
          </li>
        ))}
      </ul>
      <p className="pc-field-note">显示最近 100 条连接记录</p>
    </>
  );
}
