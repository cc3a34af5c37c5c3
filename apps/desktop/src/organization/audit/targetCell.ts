// What the "对象" cell of an audit event shows.
import { targetTypeLabel } from './auditActions';
import type { AuditEvent } from './auditRecords';

export type TargetCell =
  | { kind: 'link'; type: string; text: string; tooltip: string; deleted: false }
  | { kind: 'text'; type: string; text: string; tooltip: string | undefined; deleted: boolean };

/**
 * A link to the target when it exists, has an id, is not the organisation,
 * and is not an invitation unless the viewer may manage; else the name as
 * text (tooltip: the id), "已删除对象" for an id without a name, or "—".
 * A vanished target with an id and a name is marked deleted.
 */
export function targetCell(event: AuditEvent, manage: boolean): TargetCell {
  const label = targetTypeLabel(event.targetType);
  const type = label ?? event.targetType;
  const id = event.targetId ?? '';
  const name = event.targetName ?? '';
  const linkable = event.targetExists && id !== '' && event.targetType !== 'organization' && (event.targetType !== 'invitation' || manage);
  if (linkable) {
    return { kind: 'link', type, text: name || '查看对象', tooltip: `查看${label ?? '对象'}：${name}`, deleted: false };
  }
  if (name) return { kind: 'text', type, text: name, tooltip: id || undefined, deleted: !event.targetExists && id !== '' };
  if (id) return { kind: 'text', type, text: '已删除对象', tooltip: id, deleted: false };
  return { kind: 'text', type, text: '—', tooltip: undefined, deleted: false };
}
