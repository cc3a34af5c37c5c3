'use strict';
// Account groups of the caller's organisation: the tree with direct and total
// account counts, and (managers only) create, rename, move and delete.
// Records live in the directory's `groups` table ({id, organizationId, name,
// parentGroupId, sortOrder}).
const crypto = require('node:crypto');
const { refuse, authenticate } = require('./bearer');
const { jsonObject } = require('./body');
const { tables } = require('../directory');

const MANAGERS = ['owner', 'admin'];
const NAME_LIMIT = 80;

function organizationGroups(data, organizationId) {
  return tables(data).groups.filter((group) => group.organizationId === organizationId);
}

function tree(data, organizationId) {
  const groups = organizationGroups(data, organizationId);
  const accounts = tables(data).accounts.filter((a) => a.organizationId === organizationId && a.state !== 'archived');
  const build = (parentGroupId) =>
    groups
      .filter((group) => group.parentGroupId === parentGroupId)
      .sort((a, b) => a.sortOrder - b.sortOrder)
      .map((group) => {
        const children = build(group.id);
        const direct = accounts.filter((account) => account.groupId === group.id).length;
        return {
          id: group.id,
          name: group.name,
          parentGroupId: group.parentGroupId,
          sortOrder: group.sortOrder,
          children,
          directAccountCount: direct,
          totalAccountCount: direct + children.reduce((sum, child) => sum + child.totalAccountCount, 0),
        };
      });
  return build(null);
}

function siblings(groups, parentGroupId, except) {
  return groups.filter((g) => g.parentGroupId === parentGroupId && g.id !== except).sort((a, b) => a.sortOrder - b.sortOrder);
}

function renumber(list) {
  list.forEach((group, index) => {
    group.sortOrder = index;
  });
}

// {principal, group?} or {refused}: a manager of the organisation, and the named group of it.
function managerAndGroup(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!MANAGERS.includes(principal.role)) return { refused: refuse(403, '只有所有者或管理员可以管理分组') };
  if (!ctx.params.groupId) return { principal };
  const group = organizationGroups(ctx.data, principal.organization.id).find((g) => g.id === ctx.params.groupId);
  return group ? { principal, group } : { refused: refuse(404, '分组不存在') };
}

function nameRefusal(name) {
  if (typeof name !== 'string' || !name.trim()) return refuse(422, '请输入分组名称');
  if ([...name.trim()].length > NAME_LIMIT) return refuse(422, '分组名称不能超过 80 个字符');
  return null;
}

function isDescendant(groups, ancestorId, id) {
  for (let current = groups.find((g) => g.id === id); current; current = groups.find((g) => g.id === current.parentGroupId)) {
    if (current.id === ancestorId) return true;
  }
  return false;
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/groups/tree',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      return { json: { items: tree(ctx.data, principal.organization.id) } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/groups',
    handle(ctx) {
      const { principal, refused } = managerAndGroup(ctx);
      if (refused) return refused;
      const { body, refused: bad } = jsonObject(ctx);
      if (bad) return bad;
      const invalid = nameRefusal(body.name);
      if (invalid) return invalid;
      const groups = organizationGroups(ctx.data, principal.organization.id);
      const parentGroupId = body.parentGroupId ?? null;
      if (parentGroupId !== null && !groups.some((g) => g.id === parentGroupId)) return refuse(422, '上级分组不存在');
      const group = {
        id: crypto.randomUUID(),
        organizationId: principal.organization.id,
        name: body.name.trim(),
        parentGroupId,
        sortOrder: siblings(groups, parentGroupId).length,
      };
      tables(ctx.data).groups.push(group);
      return { status: 201, json: { ...group, children: [], directAccountCount: 0, totalAccountCount: 0 } };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/groups/:groupId',
    handle(ctx) {
      const { principal, group, refused } = managerAndGroup(ctx);
      if (refused) return refused;
      const { body, refused: bad } = jsonObject(ctx);
      if (bad) return bad;
      if ('name' in body) {
        const invalid = nameRefusal(body.name);
        if (invalid) return invalid;
      }
      const moving = 'parentGroupId' in body || 'sortOrder' in body;
      const groups = organizationGroups(ctx.data, principal.organization.id);
      if (moving) {
        const parentGroupId = body.parentGroupId ?? null;
        if (!Number.isInteger(body.sortOrder) || body.sortOrder < 0) return refuse(422, '排序位置无效');
        if (parentGroupId !== null && !groups.some((g) => g.id === parentGroupId)) return refuse(422, '上级分组不存在');
        if (parentGroupId !== null && isDescendant(groups, group.id, parentGroupId)) {
          return refuse(422, '不能把分组移动到它自己或它的子分组下');
        }
        renumber(siblings(groups, group.parentGroupId, group.id));
        const target = siblings(groups, parentGroupId, group.id);
        target.splice(Math.min(body.sortOrder, target.length), 0, group);
        group.parentGroupId = parentGroupId;
        renumber(target);
      }
      if ('name' in body) group.name = body.name.trim();
      return { json: { id: group.id, name: group.name, parentGroupId: group.parentGroupId, sortOrder: group.sortOrder } };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/groups/:groupId',
    handle(ctx) {
      const { principal, group, refused } = managerAndGroup(ctx);
      if (refused) return refused;
      const data = tables(ctx.data);
      const groups = organizationGroups(ctx.data, principal.organization.id);
      // Its accounts and children move up one level, the children after the parent's other children.
      for (const account of data.accounts) if (account.groupId === group.id) account.groupId = group.parentGroupId;
      const promoted = siblings(groups, group.id);
      const level = siblings(groups, group.parentGroupId, group.id);
      for (const child of promoted) child.parentGroupId = group.parentGroupId;
      renumber([...level, ...promoted]);
      data.groups.splice(data.groups.indexOf(group), 1);
      return { status: 204 };
    },
  },
];
