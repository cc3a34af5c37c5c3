'use strict';
// The check of every write to the library and the contents: a signed-in
// member whose role may write (owner, admin, member); auditors only read.
const { authenticate, refuse } = require('./bearer');

// {principal} or {refused: answer}.
function writer(ctx) {
  const { principal, refused } = authenticate(ctx);
  if (refused) return { refused };
  if (principal.role === 'auditor') return { refused: refuse(403, '没有操作权限') };
  return { principal };
}

// The organisation whose items a request sees: the session's, or every one
// for a bare token (the older routes' tests).
function readerOrganization(ctx) {
  const { principal } = authenticate(ctx);
  return principal ? principal.organization.id : null;
}

module.exports = { writer, readerOrganization };
