// The audit log's records and service requests.
import { request } from '../../api/client';
import { boolean, id, listOf, record, text, textOrNull } from '../../api/read';

export interface AuditEvent {
  id: string;
  occurredAt: string;
  action: string;
  actorName?: string | null;
  actorEmail?: string | null;
  targetType: string;
  targetId?: string | null;
  targetName?: string | null;
  targetExists: boolean;
  targetArchived?: boolean;
  result: string;
}

export interface AuditActor {
  id: string;
  name?: string | null;
  email?: string | null;
}

export interface AuditPageAnswer {
  items: AuditEvent[];
  nextCursor?: string | null;
}

export const AUDIT_FILTERS_KEY = ['audit-event-filters'] as const;

const eventSchema = record({
  id: id(),
  occurredAt: text(),
  action: text(),
  actorName: textOrNull(),
  actorEmail: textOrNull(),
  targetType: text(),
  targetId: textOrNull(),
  targetName: textOrNull(),
  targetExists: boolean(false),
  targetArchived: boolean(false),
  result: text(),
});

const actorSchema = record({ id: id(), name: textOrNull(), email: textOrNull() });

/** A page of audit events as the pages read it (the account's audit tab too). */
export const readAuditPage = (answer: unknown): AuditPageAnswer =>
  record({ items: listOf(eventSchema), nextCursor: textOrNull() })
    .catch({ items: [], nextCursor: null })
    .parse(answer);

export const auditApi = {
  events: async (query: string) => readAuditPage(await request(`/audit-events?${query}`)),
  filters: async (): Promise<{ actors: AuditActor[] }> =>
    record({ actors: listOf(actorSchema) })
      .catch({ actors: [] })
      .parse(await request('/audit-events/filters')),
};
