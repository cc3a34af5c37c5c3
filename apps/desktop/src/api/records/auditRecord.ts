// An audit event as the service lists it, read with its defaults.
import { boolean, id, listOf, record, text, textOrNull } from '../read';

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

export interface AuditPageAnswer {
  items: AuditEvent[];
  nextCursor?: string | null;
}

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

/** A page of audit events as the pages read it (the account's audit tab too). */
export const readAuditPage = (answer: unknown): AuditPageAnswer =>
  record({ items: listOf(eventSchema), nextCursor: textOrNull() })
    .catch({ items: [], nextCursor: null })
    .parse(answer);
