'use strict';
// A member's access to an account. Owners and admins operate every account;
// members and auditors hold what a manager granted them ("viewer",
// "operator", or "none" once taken away), and without a grant auditors view
// and members operate.
const MANAGERS = ['owner', 'admin'];

function accessOf(account, principal) {
  if (MANAGERS.includes(principal.role)) return 'operator';
  return account.accessRoles?.[principal.user.id] ?? (principal.role === 'auditor' ? 'viewer' : 'operator');
}

module.exports = { accessOf };
