'use strict';
// The organisation's proxies ("network profiles"). Every member lists them,
// passwords included, as the service does; only owners and admins change
// them. Every change bumps the revision and the time of the last change; a
// proxy that accounts are bound to cannot be deleted.
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const { tables } = require('../directory');

const TYPES = ['http', 'https', 'socks5'];
const AUTH_TYPES = ['none', 'username_password'];
const MANAGERS = ['owner', 'admin'];

function accountCount(data, proxy) {
  return data.accounts.filter((account) => account.networkProfileId === proxy.id).length;
}

function visible(data, proxy) {
  const { organizationId, ...record } = proxy;
  return { ...record, accountCount: accountCount(data, proxy) };
}

// The fields of a proxy after `body` is applied to `base`, or the 422 refusal.
function validated(base, body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return { refused: refuse(422, '请求格式无效') };
  const next = { ...base };
  for (const field of ['type', 'host', 'port', 'authType', 'username', 'password', 'expectedExit']) {
    if (Object.prototype.hasOwnProperty.call(body, field)) next[field] = body[field];
  }
  if (!TYPES.includes(next.type)) return { refused: refuse(422, '代理类型无效') };
  if (typeof next.host !== 'string' || !next.host.trim()) return { refused: refuse(422, '代理主机不能为空') };
  if (!Number.isInteger(next.port) || next.port < 1 || next.port > 65535)
    return { refused: refuse(422, '代理端口必须是 1 到 65535 的整数') };
  if (!AUTH_TYPES.includes(next.authType)) return { refused: refuse(422, '认证方式无效') };
  if (next.authType === 'username_password') {
    if (typeof next.username !== 'string' || !next.username.trim() || typeof next.password !== 'string' || !next.password) {
      return { refused: refuse(422, '用户名和密码认证需要填写用户名和密码') };
    }
  } else {
    next.username = '';
    next.password = '';
  }
  const exit = next.expectedExit;
  if (exit !== null && exit !== undefined && (typeof exit !== 'object' || !/^[A-Z]{2}$/.test(exit.country ?? ''))) {
    return { refused: refuse(422, '预期出口国家/地区无效') };
  }
  next.host = next.host.trim();
  next.expectedExit = exit ? { country: exit.country } : null;
  return { fields: next };
}

// A time later than `previous`, so that every change shows in updatedAt.
function changedAt(previous) {
  const now = Date.now();
  const before = previous ? Date.parse(previous) : 0;
  return new Date(Math.max(now, before + 1)).toISOString();
}

// The caller when they may change proxies: {principal} or {refused}.
function manager(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有管理员可以管理代理') };
  return { principal };
}

function bodyOf(ctx) {
  try {
    return { body: ctx.json() };
  } catch {
    return { refused: refuse(422, '请求格式无效') };
  }
}

function findOwn(ctx, principal) {
  return (
    tables(ctx.data).proxies.find((proxy) => proxy.id === ctx.params.profileId && proxy.organizationId === principal.organization.id) ??
    null
  );
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/network-profiles',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const data = tables(ctx.data);
      const items = data.proxies.filter((proxy) => proxy.organizationId === principal.organization.id).map((proxy) => visible(data, proxy));
      return { json: { items } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/network-profiles',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = bodyOf(ctx);
      if (malformed) return malformed;
      const { fields, refused: invalid } = validated({ authType: 'none', expectedExit: null }, body);
      if (invalid) return invalid;
      const data = tables(ctx.data);
      const proxy = {
        id: crypto.randomUUID(),
        organizationId: principal.organization.id,
        revision: 1,
        ...fields,
        updatedAt: changedAt(null),
      };
      data.proxies.push(proxy);
      return { status: 201, json: visible(data, proxy) };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/network-profiles/:profileId',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const proxy = findOwn(ctx, principal);
      if (!proxy) return refuse(404, '代理不存在');
      const { body, refused: malformed } = bodyOf(ctx);
      if (malformed) return malformed;
      const { fields, refused: invalid } = validated(proxy, body);
      if (invalid) return invalid;
      Object.assign(proxy, fields, { revision: proxy.revision + 1, updatedAt: changedAt(proxy.updatedAt) });
      return { json: visible(ctx.data, proxy) };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/network-profiles/:profileId',
    handle(ctx) {
      const { principal, refused } = manager(ctx);
      if (refused) return refused;
      const proxy = findOwn(ctx, principal);
      if (!proxy) return refuse(404, '代理不存在');
      const data = tables(ctx.data);
      if (accountCount(data, proxy) > 0) return refuse(409, '仍有账号绑定该代理，无法删除');
      data.proxies.splice(data.proxies.indexOf(proxy), 1);
      return { status: 204 };
    },
  },
];
