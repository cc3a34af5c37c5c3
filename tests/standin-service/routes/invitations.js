'use strict';
// Joining a team by invitation: preview, code, the signed-in user's pending
// invitations, e-mail verification (send, status, confirm by the mailed link,
// the invitations of a confirmed address), join as an existing user and
// accept while signed in. Who may enter is decided in ../invitations.js.
const { refuse, authenticate } = require('./bearer');
const { jsonObject, normalAddress, isAddress } = require('./body');
const directory = require('../directory');
const invitations = require('../invitations');
const { siteOrigin } = require('../outbox');

const GONE_VERIFICATION = '验证已失效，请重新发送验证邮件';

// A route whose body is a JSON object: handle(ctx, body).
function withBody(method, path, handle) {
  return {
    method,
    path,
    handle(ctx) {
      const { body, refused } = jsonObject(ctx);
      return refused ?? handle(ctx, body);
    },
  };
}

module.exports = [
  withBody('POST', '/api/v1/auth/invitations/preview', (ctx, body) => {
    const invitation = invitations.byToken(ctx.data, body.token);
    return invitation ? { json: invitations.view(ctx.data, invitation) } : refuse(404, '邀请不存在或链接无效');
  }),
  withBody('POST', '/api/v1/auth/invitations/code', (ctx, body) => {
    const invitation = invitations.byCode(ctx.data, body.code);
    return invitation ? { json: { token: invitation.token } } : refuse(404, '邀请码无效或已失效');
  }),
  {
    method: 'GET',
    path: '/api/v1/auth/invitations/pending',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const { user } = principal;
      return { json: { items: user.emailVerified ? invitations.pendingFor(ctx.data, user.email) : [] } };
    },
  },
  withBody('POST', '/api/v1/auth/email-verifications', (ctx, body) => {
    const address = normalAddress(body.email);
    if (!isAddress(address)) return refuse(400, '邮箱格式无效');
    const { token, confirmToken, record } = invitations.startVerification(ctx.data, address);
    ctx.mail({
      kind: 'email-verification',
      to: address,
      expiresAt: record.expiresAt,
      link: `${siteOrigin(ctx.data)}/verify-email#token=${encodeURIComponent(confirmToken)}`,
    });
    return { json: { token, email: address, expiresAt: record.expiresAt } };
  }),
  withBody('POST', '/api/v1/auth/email-verifications/status', (ctx, body) => {
    const record = invitations.verificationByToken(ctx.data, body.token);
    return record ? { json: { verified: record.confirmed } } : refuse(404, GONE_VERIFICATION);
  }),
  withBody('POST', '/api/v1/auth/email-verifications/confirm', (ctx, body) => {
    const record = invitations.verificationByConfirmToken(ctx.data, body.token);
    if (!record) return refuse(404, '验证链接无效或已过期，请重新发送验证邮件');
    record.confirmed = true;
    return { status: 204 };
  }),
  withBody('POST', '/api/v1/auth/invitations/received', (ctx, body) => {
    const record = invitations.verificationByToken(ctx.data, body.verificationToken);
    if (!record) return refuse(404, GONE_VERIFICATION);
    if (!record.confirmed) return refuse(403, '邮箱尚未验证');
    return { json: { items: invitations.pendingFor(ctx.data, record.email) } };
  }),
  withBody('POST', '/api/v1/auth/invitations/join', (ctx, body) => {
    const { invitation, byLink, refused } = invitations.referenced(ctx.data, body);
    if (refused) return refused;
    if (typeof body.email !== 'string' || typeof body.password !== 'string') return refuse(400, '请输入邮箱和密码');
    const user = directory.findUserByEmail(ctx.data, body.email);
    if (!user || !directory.passwordMatches(user, body.password)) return refuse(400, '邮箱或密码错误');
    const denied = invitations.admission(ctx.data, {
      invitation,
      byLink,
      address: user.email,
      verificationToken: body.verificationToken,
      userId: user.id,
    });
    return denied ?? invitations.enter(ctx.data, invitation, user);
  }),
  withBody('POST', '/api/v1/auth/invitations/accept', (ctx, body) => {
    const { principal, refused: signedOut } = authenticate(ctx);
    if (signedOut) return signedOut;
    const { invitation, byLink, refused } = invitations.referenced(ctx.data, body);
    if (refused) return refused;
    const { user } = principal;
    const denied = invitations.admission(ctx.data, {
      invitation,
      byLink,
      address: user.email,
      verificationToken: body.verificationToken,
      verifiedAddress: user.emailVerified ? user.email : null,
      userId: user.id,
    });
    return denied ?? invitations.enter(ctx.data, invitation, user);
  }),
];
