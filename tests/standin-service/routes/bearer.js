'use strict';
// The service's answer to a request without a valid bearer token:
//   no "Authorization: Bearer <token>" header  -> 401 "请先登录"
//   data.token set and another token sent      -> 401 "登录已过期"
// Returns null when the request may go on.

function refuse(status, message) {
  return { status, json: { message } };
}

function unauthorized(ctx) {
  const header = ctx.headers.authorization ?? '';
  if (!header.startsWith('Bearer ') || header.length === 'Bearer '.length) return refuse(401, '请先登录');
  if (ctx.data.token !== undefined && header !== `Bearer ${ctx.data.token}`) return refuse(401, '登录已过期');
  return null;
}

module.exports = { refuse, unauthorized };
