'use strict';
// The organisation's accounts: the list with its filters and cursor paging,
// and one account. Only accounts of the caller's organisation are ever seen;
// another organisation's account is as unknown as one that never existed.
// Records are seeded through the control API (../directory.js).
const { refuse, authenticate } = require('./bearer');
const { tables } = require('../directory');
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
    .filter((field) => query.get(field)).map((field) => [field, query.get(field)]);
  const groupId = query.get('groupId');
  const inGroup = groupId
    ? (query.get('includeDescendants') === 'false' ? new Set([groupId]) : groupWithDescendants(groups, groupId))
    : null;
  const ungrouped = query.get('ungrouped') === 'true';
  return (account) =>
    (account.state === 'archived') === archived &&
    (!search || [account.displayName, account.platform, account.id].some((text) => text.toLowerCase().includes(search))) &&
    equal.every(([field, value]) => account[field] === value) &&
    (!inGroup || inGroup.has(account.groupId)) &&
    (!ungrouped || account.groupId === null);
}

module.exports = [
  {
    method: 'GET', path: '/api/v1/accounts',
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
    method: 'GET', path: '/api/v1/accounts/:accountId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const account = tables(ctx.data).accounts.find((entry) =>
        entry.id === ctx.params.accountId && entry.organizationId === principal.organization.id);
      return account && granted(principal)(account) ? { json: visible(account, principal) } : refuse(404, '账号不存在');
    },
  },
];
