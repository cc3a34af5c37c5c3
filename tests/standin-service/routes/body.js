'use strict';
// Request bodies of the identity and invitation routes: a JSON object, and
// the address rules they share.
const { refuse } = require('./bearer');

// {body} for a JSON object body, else {refused: 400}.
function jsonObject(ctx) {
  try {
    const body = ctx.json();
    if (body && typeof body === 'object' && !Array.isArray(body)) return { body };
  } catch {
    // answered below
  }
  return { refused: refuse(400, '请求格式无效') };
}

// The address as the service keeps it: trimmed, lower case.
function normalAddress(value) {
  return typeof value === 'string' ? value.trim().toLowerCase() : '';
}

// Characters other than blanks and "@", "@", then such characters with a "."
// that is neither their first nor their last.
function isAddress(address) {
  const match = /^[^\s@]+@([^\s@]+)$/.exec(address);
  return match !== null && match[1].includes('.') && !match[1].startsWith('.') && !match[1].endsWith('.');
}

const PASSWORD_MIN = 8;
const PASSWORD_MAX = 72;

// The refusal of a new account's name and password, or null.
function newAccountRefusal(body) {
  if (typeof body.displayName !== 'string' || !body.displayName.trim()) return refuse(400, '请输入姓名');
  if (!isAddress(normalAddress(body.email))) return refuse(400, '邮箱格式无效');
  const length = typeof body.password === 'string' ? [...body.password].length : 0;
  if (length < PASSWORD_MIN || length > PASSWORD_MAX) return refuse(400, '密码需为 8 到 72 个字符');
  return null;
}

module.exports = { jsonObject, normalAddress, isAddress, newAccountRefusal };
