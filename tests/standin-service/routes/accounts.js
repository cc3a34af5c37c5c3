'use strict';
// The organisation's accounts: the list with its filters and cursor paging,
// and one account. Only accounts of the caller's organisation are ever seen;
// another organisation's account is as unknown as one that never existed.
// Records are seeded through the control API (../directory.js).
const { refuse, authenticate } = require('./bearer');
const { jsonObject } = require('./body');
const audit = require('../audit-log');
const { tables, addRecord, digest, now } = require('../directory');
const { accessOf } = require('../account-access');

const DEFAULT_LIMIT = 30;
const MAX_LIMIT = 100;

const granted = (principal) => (account) => accessOf(account, principal) !== 'none';

// The record as the caller sees it: with their own access to it.
function visible(account, principal) {
  const { accessRoles, ...record } = account;
  return { ...record, accessRole: accessOf(account, principal) };
}

function encodeCursor(offset) {
  return Buffer.from(`offset:${offset}`).toString('base64url');
}

// The offset a cursor stands for, or null when it is none of ours.
function decodeCursor(cursor) {
  const match = /^offset:(\d+)$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  return match ? Number(match[1]) : null;
}

// The group and all groups below it.
function groupWithDescendants(groups, groupId) {
  const found = new Set([groupId]);
  for (let grew = true; grew;) {
    grew = false;
    for (const group of groups) {
      if (group.parentGroupId && found.has(group.parentGroupId) && !found.has(group.id)) {
        found.add(group.id);
        grew = true;
      }
    }
  }
  return found;
}

function matcher(query, groups) {
  const archived = query.get('archived') === 'true';
  const search = (query.get('search') ?? '').trim().toLowerCase();
  const equal = ['platform', 'environmentOs', 'connectionMode', 'state']
    .filter((field) => query.get(field))
    .map((field) => [field, query.get(field)]);
  const groupId = query.get('groupId');
  const inGroup = groupId
    ? query.get('includeDescendants') === 'false'
      ? new Set([groupId])
      : groupWithDescendants(groups, groupId)
    : null;
  const ungrouped = query.get('ungrouped') === 'true';
  return (account) =>
    (account.state === 'archived') === archived &&
    (!search || [account.displayName, account.platform, account.id].some((text) => text.toLowerCase().includes(search))) &&
    equal.every(([field, value]) => account[field] === value) &&
    (!inGroup || inGroup.has(account.groupId)) &&
    (!ungrouped || account.groupId === null);
}

const MANAGERS = ['owner', 'admin'];
const NAME_LIMIT = 120;

// {principal, account?} or {refused}: a manager, and the named account of the organisation.
function managerAndAccount(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有所有者或管理员可以管理账号') };
  if (!ctx.params.accountId) return { principal };
  const account = tables(ctx.data).accounts.find(
    (entry) => entry.id === ctx.params.accountId && entry.organizationId === principal.organization.id,
  );
  return account ? { principal, account } : { refused: refuse(404, '账号不存在') };
}

const oneOf = (value, allowed) => allowed.includes(value);

// The refusal of the fields a create or update gives, or null.
function fieldRefusal(body, organizationId, data) {
  if ('displayName' in body) {
    const name = typeof body.displayName === 'string' ? body.displayName.trim() : '';
    if (!name) return refuse(422, '请输入账号名称');
    if ([...name].length > NAME_LIMIT) return refuse(422, '账号名称不能超过 120 个字符');
  }
  if (
    'groupId' in body &&
    body.groupId !== null &&
    !data.groups.some((g) => g.id === body.groupId && g.organizationId === organizationId)
  ) {
    return refuse(422, '分组不存在');
  }
  if ('fingerprintMode' in body && !oneOf(body.fingerprintMode, ['fixed', 'per_session'])) return refuse(422, '指纹模式无效');
  if ('userDataMode' in body && !oneOf(body.userDataMode, ['persistent', 'ephemeral'])) return refuse(422, '数据策略无效');
  if ('connectionMode' in body) {
    if (!oneOf(body.connectionMode, ['direct', 'proxy'])) return refuse(422, '连接方式无效');
    if (
      body.connectionMode === 'proxy' &&
      !data.proxies.some((p) => p.id === body.networkProfileId && p.organizationId === organizationId)
    ) {
      return refuse(422, '代理不存在');
    }
  }
  return null;
}

function touch(ctx, account) {
  account.updatedAt = new Date(now(ctx.data)).toISOString();
}

function recordChange(ctx, principal, account, action) {
  audit.record(ctx.data, principal, action, { type: 'account', id: account.id, name: account.displayName });
}

// archive / restore: the state change, refused from the states it may not leave.
function stateChange(action, from, to, refusal) {
  return (ctx) => {
    const { principal, account, refused } = managerAndAccount(ctx);
    if (refused) return refused;
    if (!from(account.state)) return refuse(409, refusal);
    account.state = to;
    touch(ctx, account);
    recordChange(ctx, principal, account, action);
    return { json: visible(account, principal) };
  };
}

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/accounts',
    handle(ctx) {
      const { principal, refused } = managerAndAccount(ctx);
      if (refused) return refused;
      const { body, refused: bad } = jsonObject(ctx);
      if (bad) return bad;
      const data = tables(ctx.data);
      const invalid = fieldRefusal({ displayName: body.displayName, ...body }, principal.organization.id, data);
      if (invalid) return invalid;
      if (typeof body.platform !== 'string' || !body.platform.trim()) return refuse(422, '请选择平台');
      if (!oneOf(body.environmentOs, ['windows', 'macos'])) return refuse(422, '环境 OS 无效');
      const config = body.fingerprintConfig;
      if (!config || typeof config !== 'object' || Array.isArray(config)) return refuse(422, '指纹配置无效');
      const fingerprintMode = body.fingerprintMode ?? 'fixed';
      const account = addRecord(ctx.data, 'accounts', {
        organizationId: principal.organization.id,
        displayName: body.displayName.trim(),
        platform: body.platform.trim(),
        environmentOs: body.environmentOs,
        groupId: body.groupId ?? null,
        connectionMode: body.connectionMode ?? 'direct',
        networkProfileId: body.connectionMode === 'proxy' ? body.networkProfileId : null,
        fingerprintMode,
        // A fixed fingerprint always keeps its data.
        userDataMode: fingerprintMode === 'fixed' ? 'persistent' : (body.userDataMode ?? 'persistent'),
        fingerprintConfig: config,
        fingerprintDigest: digest(JSON.stringify(config)),
      });
      // The stored configuration is the one sent, without the seeding defaults.
      account.fingerprintConfig = config;
      recordChange(ctx, principal, account, 'account.create');
      return { status: 201, json: visible(account, principal) };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/accounts/:accountId',
    handle(ctx) {
      const { principal, account, refused } = managerAndAccount(ctx);
      if (refused) return refused;
      const { body, refused: bad } = jsonObject(ctx);
      if (bad) return bad;
      if ('platform' in body || 'environmentOs' in body) return refuse(422, '平台和环境 OS 创建后不可修改');
      if ('fingerprintConfig' in body) return refuse(422, '指纹配置创建后不可修改');
      if (account.state === 'archived') return refuse(409, '已归档账号不能修改');
      const policy = 'fingerprintMode' in body || 'userDataMode' in body;
      if (policy && account.state !== 'available') return refuse(409, '账号空闲且没有待恢复数据时，才可修改指纹与数据策略。');
      // The binding may change only while the account is available or has a proxy error; sending it unchanged is no change.
      const merged = { connectionMode: account.connectionMode, networkProfileId: account.networkProfileId, ...body };
      if (merged.connectionMode === 'direct') merged.networkProfileId = null;
      const binding = merged.connectionMode !== account.connectionMode || merged.networkProfileId !== account.networkProfileId;
      if (binding && !['available', 'proxy_error'].includes(account.state)) return refuse(409, '账号使用中或待恢复，暂不能修改连接方式');
      const invalid = fieldRefusal(binding ? merged : body, principal.organization.id, tables(ctx.data));
      if (invalid) return invalid;
      if ('displayName' in body) account.displayName = body.displayName.trim();
      if ('groupId' in body) account.groupId = body.groupId;
      if (binding) {
        account.connectionMode = merged.connectionMode;
        account.networkProfileId = merged.connectionMode === 'proxy' ? merged.networkProfileId : null;
      }
      if ('fingerprintMode' in body) account.fingerprintMode = body.fingerprintMode;
      if ('userDataMode' in body) account.userDataMode = body.userDataMode;
      if (account.fingerprintMode === 'fixed') account.userDataMode = 'persistent';
      touch(ctx, account);
      recordChange(ctx, principal, account, 'account.update');
      return { json: visible(account, principal) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/accounts/:accountId/archive',
    handle: stateChange(
      'account.archive',
      (state) => !['in_use', 'recovering', 'archived'].includes(state),
      'archived',
      '账号使用中或待恢复，不能归档',
    ),
  },
  {
    method: 'POST',
    path: '/api/v1/accounts/:accountId/restore',
    handle: stateChange('account.restore', (state) => state === 'archived', 'available', '账号未归档'),
  },
  {
    method: 'GET',
    path: '/api/v1/accounts',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const limit = Number(ctx.query.get('limit') ?? DEFAULT_LIMIT);
      if (!Number.isInteger(limit) || limit < 1 || limit > MAX_LIMIT) return refuse(400, '分页参数无效');
      const cursor = ctx.query.get('cursor');
      const offset = cursor ? decodeCursor(cursor) : 0;
      if (offset === null) return refuse(400, '分页游标无效');
      const data = tables(ctx.data);
      const organizationId = principal.organization.id;
      const groups = data.groups.filter((group) => group.organizationId === organizationId);
      const matching = data.accounts
        .filter((account) => account.organizationId === organizationId)
        .filter(granted(principal))
        .filter(matcher(ctx.query, groups));
      const page = matching.slice(offset, offset + limit).map((account) => visible(account, principal));
      const answer = { items: page, total: matching.length };
      if (offset + limit < matching.length) answer.nextCursor = encodeCursor(offset + limit);
      return { json: answer };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/accounts/:accountId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const account = tables(ctx.data).accounts.find(
        (entry) => entry.id === ctx.params.accountId && entry.organizationId === principal.organization.id,
      );
      return account && granted(principal)(account) ? { json: visible(account, principal) } : refuse(404, '账号不存在');
    },
  },
];
