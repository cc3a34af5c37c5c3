'use strict';
// The one bearer check of every route. A token is either a session opened by
// signing in (or seeded), which resolves to user, organisation and role, or,
// for routes that need no identity, any token at all unless `data.token`
// names the only one they accept.
//
//   no "Authorization: Bearer <token>" header      -> 401 "请先登录"
//   unknown or revoked token where a session is due -> 401 "登录已过期"
//   data.token set and another non-session token    -> 401 "登录已过期"
const { principalOf } = require('../directory');

function refuse(status, message) {
  return { status, json: { message } };
}

function bearerToken(ctx) {
  const header = ctx.headers.authorization ?? '';
  if (!header.startsWith('Bearer ') || header.length === 'Bearer '.length) return null;
  return header.slice('Bearer '.length);
}

// {principal: {user, organization, role}, token} or {refused: answer}.
function authenticate(ctx) {
  const token = bearerToken(ctx);
  if (token === null) return { refused: refuse(401, '请先登录') };
  const principal = principalOf(ctx.data, token);
  return principal ? { principal, token } : { refused: refuse(401, '登录已过期') };
}

// For routes that need a valid token but no identity: the refusal, or null
// when the request may go on.
function unauthorized(ctx) {
  const token = bearerToken(ctx);
  if (token === null) return refuse(401, '请先登录');
  if (principalOf(ctx.data, token)) return null;
  if (ctx.data.token !== undefined && token !== ctx.data.token) return refuse(401, '登录已过期');
  return null;
}

module.exports = { refuse, authenticate, unauthorized };
