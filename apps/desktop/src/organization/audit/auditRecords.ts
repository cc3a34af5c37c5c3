// The audit log's records and service requests.
import { request } from '../../api/client';
import { id, listOf, record, textOrNull } from '../../api/read';
import { readAuditPage } from '../../api/records/auditRecord';

export type { AuditEvent, AuditPageAnswer } from '../../api/records/auditRecord';

export interface AuditActor {
  id: string;
  name?: string | null;
  email?: string | null;
}

export const AUDIT_FILTERS_KEY = ['audit-event-filters'] as const;

const actorSchema = record({ id: id(), name: textOrNull(), email: textOrNull() });

export const auditApi = {
  events: async (query: string) => readAuditPage(await request(`/audit-events?${query}`)),
  filters: async (): Promise<{ actors: AuditActor[] }> =>
    record({ actors: listOf(actorSchema) })
      .catch({ actors: [] })
      .parse(await request('/audit-events/filters')),
};
