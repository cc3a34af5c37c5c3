// The audit log's records and service requests.
import { request } from "../../api/client";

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

export const AUDIT_FILTERS_KEY = ["audit-event-filters"] as const;

export const auditApi = {
  events: (query: string) => request<AuditPageAnswer>(`/audit-events?${query}`),
  filters: () => request<{ actors: AuditActor[] }>("/audit-events/filters"),
};
