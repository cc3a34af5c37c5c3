'use strict';
// Members, their open invitations and their access to accounts. The role
// rules are checked here, from the caller's own membership, on every request:
//   1. only owners and admins change members, invite, see invitations and access;
//   2. nobody changes an owner, and nobody changes himself;
//   3. an admin does not change another admin;
//   4. an owner gives "admin", "member" or "auditor", an admin "member" or
//      "auditor"; nobody gives "owner".
// A removed member's sessions end with the membership (bearer.js answers 401).
//
// data.invitationDelivery: "failed" makes new invitations and resends fail to
// send, "sending" keeps new ones sending until they are resent; otherwise
// each is "sent".
const { refuse, authenticate } = require('./bearer');
const { jsonObject, isAddress } = require('./body');
const directory = require('../directory');
const invitations = require('../invitations');
const { invitationMessage, siteOrigin } = require('../outbox');
const audit = require('../audit-log');

const MANAGERS = ['owner', 'admin'];
const LEVELS = ['viewer', 'operator'];
const STATUSES = ['active', 'suspended'];

function manager(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有所有者或管理员可以管理成员') };
  return { principal };
}

function givable(actorRole) {
  return actorRole === 'owner' ? ['admin', 'member', 'auditor'] : ['member', 'auditor'];
}

// The refusal of a role to give, or null.
function roleRefusal(principal, role) {
  if (role === 'owner') return refuse(422, '不能授予所有者角色');
  if (!directory.ROLES.includes(role)) return refuse(422, '角色无效');
  if (!givable(principal.role).includes(role)) return refuse(403, '无权授予该角色');
  return null;
}

// The membership the request names when the caller may change it: {target} or {refused}.
function changeable(ctx, principal) {
  const target = directory.membership(ctx.data, ctx.params.userId, principal.organization.id);
  if (!target) return { refused: refuse(404, '成员不存在') };
  if (target.role === 'owner') return { refused: refuse(403, '不能修改所有者') };
  if (target.userId === principal.user.id) return { refused: refuse(403, '不能修改自己') };
  if (principal.role === 'admin' && target.role === 'admin') return { refused: refuse(403, '管理员不能修改其他管理员') };
  return { target };
}

function userOf(data, userId) {
  return data.users.find((user) => user.id === userId);
}

// The membership's fields the service keeps beyond the directory's: status and join time.
function memberView(data, membership) {
  membership.status ??= 'active';
  membership.joinedAt ??= new Date(directory.now(data)).toISOString();
  const user = userOf(data, membership.userId);
  return {
    userId: membership.userId,
    displayName: user.displayName,
    email: user.email,
    role: membership.role,
    status: membership.status,
    joinedAt: membership.joinedAt,
  };
}

function memberTarget(data, userId) {
  return { type: 'member', id: userId, name: userOf(data, userId)?.displayName ?? null };
}

function openInvitations(data, organizationId) {
  return directory
    .tables(data)
    .invitations.filter(
      (invitation) => invitation.organizationId === organizationId && invitations.stateOf(data, invitation) === 'pending',
    );
}

function invitationView(data, invitation) {
  const answer = {
    id: invitation.id,
    email: invitation.email,
    role: invitation.role,
    expiresAt: invitation.expiresAt,
    invitedBy: userOf(data, invitation.invitedBy)?.displayName ?? '',
    code: invitation.code,
  };
  if (invitation.deliveryStatus) answer.deliveryStatus = invitation.deliveryStatus;
  return answer;
}

function deliveryAfterSending(data) {
  return data.invitationDelivery === 'failed' ? 'failed' : data.invitationDelivery === 'sending' ? 'sending' : 'sent';
}

function ownInvitation(ctx, principal) {
  const invitation = directory
    .tables(ctx.data)
    .invitations.find((entry) => entry.id === ctx.params.invitationId && entry.organizationId === principal.organization.id);
  return invitation && invitations.stateOf(ctx.data, invitation) === 'pending' ? invitation : null;
}

function invitationTarget(invitation) {
  return { type: 'invitation', id: invitation.id, name: invitation.email };
}

function link(data, invitation) {
  return `${siteOrigin(data)}/invite#token=${encodeURIComponent(invitation.token)}`;
}

// The organisation's accounts a manager hands out, in list order.
function grantableAccounts(data, organizationId) {
  return directory.tables(data).accounts.filter((account) => account.organizationId === organizationId && account.state !== 'archived');
}

// The level of `userId` on `account`: as granted, else the directory's default.
function levelOf(account, userId, role) {
  return account.accessRoles[userId] ?? (role === 'auditor' ? 'viewer' : 'operator');
}

// The body's access entries when they are valid: {entries} or {refused: 422}.
function accessEntries(body, accounts) {
  if (!Array.isArray(body.items)) return { refused: refuse(422, '请求格式无效') };
  const seen = new Set();
  for (const entry of body.items) {
    if (!entry || typeof entry !== 'object' || !LEVELS.includes(entry.role)) return { refused: refuse(422, '账号权限无效') };
    if (!accounts.some((account) => account.id === entry.accountId)) return { refused: refuse(422, '账号不存在') };
    if (seen.has(entry.accountId)) return { refused: refuse(422, '账号重复') };
    seen.add(entry.accountId);
  }
  return { entries: body.items };
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/members',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const items = directory
        .tables(ctx.data)
        .memberships.filter((m) => m.organizationId === principal.organization.id)
        .map((m) => memberView(ctx.data, m));
      return { json: { items } };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/members/:userId',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const { target, refused: protectedMember } = changeable(ctx, principal);
      if (protectedMember) return protectedMember;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const change = {};
      if (body.role !== undefined) {
        const roleRefused = roleRefusal(principal, body.role);
        if (roleRefused) return roleRefused;
        change.role = body.role;
      }
      if (body.status !== undefined) {
        if (!STATUSES.includes(body.status)) return refuse(422, '状态无效');
        change.status = body.status;
      }
      if (Object.keys(change).length === 0) return refuse(422, '没有要修改的内容');
      memberView(ctx.data, target);
      Object.assign(target, change);
      audit.record(ctx.data, principal, 'member.update', memberTarget(ctx.data, target.userId));
      return { status: 204 };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/members/:userId',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const { target, refused: protectedMember } = changeable(ctx, principal);
      if (protectedMember) return protectedMember;
      const name = memberTarget(ctx.data, target.userId);
      const memberships = ctx.data.memberships;
      memberships.splice(memberships.indexOf(target), 1);
      audit.record(ctx.data, principal, 'member.remove', name);
      return { status: 204 };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/members/:userId/account-access',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const target = directory.membership(ctx.data, ctx.params.userId, principal.organization.id);
      if (!target) return refuse(404, '成员不存在');
      const items = grantableAccounts(ctx.data, principal.organization.id).map((account) => ({
        accountId: account.id,
        displayName: account.displayName,
        platform: account.platform,
        role: levelOf(account, target.userId, target.role),
      }));
      return { json: { items } };
    },
  },
  {
    method: 'PUT',
    path: '/api/v1/members/:userId/account-access',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const { target, refused: protectedMember } = changeable(ctx, principal);
      if (protectedMember) return protectedMember;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const accounts = grantableAccounts(ctx.data, principal.organization.id);
      const { entries, refused: invalid } = accessEntries(body, accounts);
      if (invalid) return invalid;
      const granted = new Map(entries.map((entry) => [entry.accountId, entry.role]));
      for (const account of accounts) account.accessRoles[target.userId] = granted.get(account.id) ?? 'none';
      audit.record(ctx.data, principal, 'member.account_access.replace', memberTarget(ctx.data, target.userId));
      return { status: 204 };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/member-invitations',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const items = openInvitations(ctx.data, principal.organization.id).map((invitation) => invitationView(ctx.data, invitation));
      return { json: { items } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/member-invitations',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const email = typeof body.email === 'string' ? body.email.trim() : '';
      if (!isAddress(email.toLowerCase())) return refuse(422, '邮箱格式无效');
      const roleRefused = roleRefusal(principal, body.role);
      if (roleRefused) return roleRefused;
      const invitation = directory.addRecord(ctx.data, 'invitations', {
        email,
        role: body.role,
        organizationId: principal.organization.id,
        invitedBy: principal.user.id,
      });
      invitation.deliveryStatus = deliveryAfterSending(ctx.data);
      if (invitation.deliveryStatus !== 'failed') ctx.mail(invitationMessage(ctx.data, invitation, principal.organization.name));
      audit.record(ctx.data, principal, 'invitation.create', invitationTarget(invitation));
      return {
        status: 201,
        json: {
          id: invitation.id,
          email,
          role: invitation.role,
          deliveryStatus: invitation.deliveryStatus,
          code: invitation.code,
          link: link(ctx.data, invitation),
          token: invitation.token,
        },
      };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/member-invitations/:invitationId',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const invitation = ownInvitation(ctx, principal);
      if (!invitation) return refuse(404, '邀请不存在或已失效');
      invitation.state = 'revoked';
      audit.record(ctx.data, principal, 'invitation.revoke', invitationTarget(invitation));
      return { status: 204 };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/member-invitations/:invitationId/resend',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const invitation = ownInvitation(ctx, principal);
      if (!invitation) return refuse(404, '邀请不存在或已失效');
      const failed = ctx.data.invitationDelivery === 'failed';
      invitation.deliveryStatus = failed ? 'failed' : 'sent';
      if (!failed) ctx.mail(invitationMessage(ctx.data, invitation, principal.organization.name));
      audit.record(ctx.data, principal, 'invitation.resend', invitationTarget(invitation));
      return failed ? refuse(502, '邀请邮件发送失败') : { json: {} };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/member-invitations/:invitationId/link',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const invitation = ownInvitation(ctx, principal);
      return invitation ? { json: { link: link(ctx.data, invitation) } } : refuse(404, '邀请不存在或已失效');
    },
  },
];
