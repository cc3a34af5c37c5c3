// The tab "连接记录": the connection's most recent events.
import type { UseQueryResult } from '@tanstack/react-query';

import { QueryState } from '../../ui/QueryState';
import { eventLabel, eventTimeText, type ConnectionEvent } from './platformRecords';

export function EventList({ events }: { events: UseQueryResult<{ items: ConnectionEvent[] }> }) {
  return (
    <QueryState query={events} className="page-state" loading="正在加载…" inline failureClassName="pc-failure">
      {(data) => (
        <>
          <ul className="list-box pc-events">
            {data.items.map((event) => (
              <li key={event.id}>
                <span>{eventLabel(event.action)}</span>
                <time dateTime={event.createdAt}>{eventTimeText(event.createdAt)}</time>
              </li>
            ))}
          </ul>
          <p className="pc-field-note">显示最近 100 条连接记录</p>
        </>
      )}
    </QueryState>
  );
}
