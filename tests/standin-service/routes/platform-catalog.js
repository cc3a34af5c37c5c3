'use strict';
// The organisation's platform catalogue: read by every member, added to and
// edited by owners, admins and members. Names are unique without regard to
// case (at most 80 characters); "url" is empty or an http(s) address (at most
// 2048); "icon" is empty, "media:<id>" or an http(s) address.
//
//   data.platformCatalog: {organizationId: [{name, icon, url, recommended, aliases}]}
const { refuse, authenticate } = require('./bearer');
const { jsonObject } = require('./body');

const WRITERS = ['owner', 'admin', 'member'];

function catalog(ctx, organizationId) {
  ctx.data.platformCatalog ??= {};
  return (ctx.data.platformCatalog[organizationId] ??= []);
}

function isWebAddress(text) {
  try {
    return ['http:', 'https:'].includes(new URL(text).protocol);
  } catch {
    return false;
  }
}

// {fields} trimmed, or {refused: 422}.
function fieldsOf(body) {
  const text = (value) => (typeof value === 'string' ? value.trim() : value === undefined || value === null ? '' : null);
  const name = text(body.name);
  const icon = text(body.icon);
  const url = text(body.url);
  if (!name) return { refused: refuse(422, '请输入平台名称') };
  if ([...name].length > 80) return { refused: refuse(422, '平台名称不能超过 80 个字符') };
  if (url === null || url.length > 2048 || (url && !isWebAddress(url)))
    return { refused: refuse(422, '网址必须以 http:// 或 https:// 开头') };
  if (icon === null || (icon && !/^media:[^\s]+$/.test(icon) && !isWebAddress(icon))) return { refused: refuse(422, '平台图标无效') };
  return { fields: { name, icon, url } };
}

function writer(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (!WRITERS.includes(principal.role)) return { refused: refuse(403, '当前角色无权修改平台列表') };
  const { body, refused: bad } = jsonObject(ctx);
  if (bad) return { refused: bad };
  const { fields, refused: invalid } = fieldsOf(body);
  return invalid ? { refused: invalid } : { principal, fields };
}

const same = (a, b) => a.toLowerCase() === b.toLowerCase();

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/platform-catalog',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      return { json: { items: catalog(ctx, principal.organization.id) } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/platform-catalog',
    handle(ctx) {
      const { principal, fields, refused } = writer(ctx);
      if (refused) return refused;
      const list = catalog(ctx, principal.organization.id);
      if (list.some((entry) => same(entry.name, fields.name))) return refuse(409, '平台已存在');
      const entry = { ...fields, recommended: false, aliases: [] };
      list.push(entry);
      return { status: 201, json: entry };
    },
  },
  {
    method: 'PUT',
    path: '/api/v1/platform-catalog',
    handle(ctx) {
      const { principal, fields, refused } = writer(ctx);
      if (refused) return refused;
      const entry = catalog(ctx, principal.organization.id).find((each) => same(each.name, fields.name));
      if (!entry) return refuse(404, '平台不存在');
      Object.assign(entry, { icon: fields.icon, url: fields.url });
      return { json: entry };
    },
  },
];
