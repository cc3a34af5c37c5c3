'use strict';
// Registration: the e-mailed six-digit code of a new team, and the account
// made by the team form (with that code) or by invitation. Every address is
// kept trimmed and in lower case, whatever form the request carries, so the
// account is the one the code or the invitation proved.
//
//   data.registrationCodes: {address: {tokenDigest, code, expiresAt, issuedAt}}
//                           (ms); a new code for an address replaces the old.
const crypto = require('node:crypto');
const { refuse } = require('./bearer');
const { jsonObject, normalAddress, isAddress, newAccountRefusal } = require('./body');
const directory = require('../directory');
const invitations = require('../invitations');

const CODE_LIFE_MS = 10 * 60 * 1000;
const COOL_DOWN_SECONDS = 60;
const EXISTING = '该邮箱已注册，请直接登录';

function codes(data) {
  return (data.registrationCodes ??= {});
}

// The session of a new user (proven address) who joins `organizationId` as `role`.
function newMember(data, body, organizationId, role) {
  const user = directory.addRecord(data, 'users', {
    email: normalAddress(body.email),
    password: body.password,
    displayName: body.displayName.trim(),
    emailVerified: true,
  });
  directory.addRecord(data, 'memberships', { userId: user.id, organizationId, role });
  return user;
}

function registerTeam(ctx, body) {
  if (typeof body.organizationName !== 'string' || !body.organizationName.trim()) return refuse(400, '请输入团队名称');
  const address = normalAddress(body.email);
  const issued = codes(ctx.data)[address];
  const matches =
    issued &&
    typeof body.registrationToken === 'string' &&
    issued.tokenDigest === directory.digest(body.registrationToken) &&
    issued.expiresAt > directory.now(ctx.data) &&
    typeof body.verificationCode === 'string' &&
    issued.code === body.verificationCode;
  if (!matches) return refuse(400, '验证码错误或已过期');
  delete codes(ctx.data)[address];
  const organization = directory.addRecord(ctx.data, 'organizations', { name: body.organizationName.trim() });
  const user = newMember(ctx.data, body, organization.id, 'owner');
  return { json: { token: directory.openSession(ctx.data, user.id, organization.id) } };
}

function registerByInvitation(ctx, body) {
  const { invitation, byLink, refused } = invitations.referenced(ctx.data, body, 'invitationToken');
  if (refused) return refused;
  const denied = invitations.admission(ctx.data, {
    invitation,
    byLink,
    address: body.email,
    verificationToken: body.verificationToken,
  });
  if (denied) return denied;
  const user = newMember(ctx.data, body, invitation.organizationId, invitation.role);
  return invitations.enter(ctx.data, invitation, user);
}

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/auth/registration-codes',
    handle(ctx) {
      const { body, refused } = jsonObject(ctx);
      if (refused) return refused;
      const address = normalAddress(body.email);
      if (!isAddress(address)) return refuse(400, '邮箱格式无效');
      if (directory.findUserByEmail(ctx.data, address)) return refuse(409, EXISTING);
      const now = directory.now(ctx.data);
      const previous = codes(ctx.data)[address];
      const wait = previous ? Math.ceil((previous.issuedAt + COOL_DOWN_SECONDS * 1000 - now) / 1000) : 0;
      if (wait > 0) return { status: 429, json: { message: `发送过于频繁，请 ${wait} 秒后重试`, retryAfter: wait } };
      const token = directory.randomToken();
      const code = String(crypto.randomInt(1_000_000)).padStart(6, '0');
      const expiresAt = new Date(now + CODE_LIFE_MS).toISOString();
      codes(ctx.data)[address] = { tokenDigest: directory.digest(token), code, expiresAt: now + CODE_LIFE_MS, issuedAt: now };
      ctx.mail({ kind: 'registration-code', to: address, code, expiresAt });
      return { json: { email: address, token, expiresAt, retryAfter: COOL_DOWN_SECONDS } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/auth/register',
    handle(ctx) {
      const { body, refused } = jsonObject(ctx);
      if (refused) return refused;
      const malformed = newAccountRefusal(body);
      if (malformed) return malformed;
      if (directory.findUserByEmail(ctx.data, body.email)) return refuse(409, EXISTING);
      const byInvitation = body.invitationToken !== undefined || body.invitationId !== undefined;
      return byInvitation ? registerByInvitation(ctx, body) : registerTeam(ctx, body);
    },
  },
];
