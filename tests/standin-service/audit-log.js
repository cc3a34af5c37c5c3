'use strict';
// The organisation's audit log: every changing route records what it did
// through `record`, and the audit routes read the events back.
//
//   data.auditEvents: [{id, organizationId, occurredAt, action, actorId,
//                      actorName, actorEmail, targetType, targetId,
//                      targetName, targetExists?, targetArchived?, result}]
//
// Tests may put events of their own into `data.auditEvents` through the
// control API (POST /__standin/data); fields left out read as absent, a
// missing "organizationId" as none. Unless an event says so itself, whether
// its target still exists is looked up when the event is read.
const crypto = require('node:crypto');
const { tables, now } = require('./directory');

function events(data) {
  return (data.auditEvents ??= []);
}

// Records `action` done by `principal` ({user, organization}) on the target
// {type, id, name}. Returns the event. For what the system does itself, pass
// {organization} alone as the principal: the event then has no actor.
function record(data, principal, action, target, result = 'success') {
  const actor = principal.user ?? null;
  const event = {
    id: crypto.randomUUID(),
    organizationId: principal.organization.id,
    occurredAt: new Date(now(data)).toISOString(),
    action,
    actorId: actor?.id ?? null,
    actorName: actor?.displayName ?? null,
    actorEmail: actor?.email ?? null,
    targetType: target.type,
    targetId: target.id ?? null,
    targetName: target.name ?? null,
    result,
  };
  events(data).push(event);
  return event;
}

// Where a target of each type lives now: {exists, archived}, or null for a
// type the stand-in does not keep (it then counts as existing).
function targetState(data, event) {
  const d = tables(data);
  const org = event.organizationId;
  const find = (list, match) => list.find((entry) => entry.organizationId === org && match(entry));
  switch (event.targetType) {
    case 'account': {
      const account = find(d.accounts, (a) => a.id === event.targetId);
      return { exists: Boolean(account), archived: account?.state === 'archived' };
    }
    case 'member':
    case 'user':
      return { exists: d.memberships.some((m) => m.organizationId === org && m.userId === event.targetId), archived: false };
    case 'invitation': {
      const invitation = find(d.invitations, (i) => i.id === event.targetId);
      return { exists: Boolean(invitation) && invitation.state !== 'revoked', archived: false };
    }
    case 'network_profile':
      return { exists: Boolean(find(d.proxies, (p) => p.id === event.targetId)), archived: false };
    case 'group':
      return { exists: Boolean(find(d.groups, (g) => g.id === event.targetId)), archived: false };
    case 'organization':
      return { exists: d.organizations.some((o) => o.id === event.targetId), archived: false };
    default:
      return null;
  }
}

// The event as the service answers it.
function view(data, event) {
  const state = event.targetId ? targetState(data, event) : null;
  const answer = {
    id: event.id,
    occurredAt: event.occurredAt,
    action: event.action,
    targetType: event.targetType,
    targetExists: event.targetExists ?? state?.exists ?? true,
    targetArchived: event.targetArchived ?? state?.archived ?? false,
    result: event.result ?? 'success',
  };
  for (const field of ['actorName', 'actorEmail', 'targetId', 'targetName']) {
    if (event[field] !== undefined && event[field] !== null) answer[field] = event[field];
  }
  return answer;
}

module.exports = { events, record, view };
