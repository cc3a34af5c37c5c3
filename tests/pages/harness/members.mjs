// Signed-in pages: an organisation with one member per role in the test's
// stand-in, and a page that starts with a member's token stored.
export const ROLES = ['owner', 'admin', 'member', 'auditor'];

/**
 * Seeds an organisation "测试团队" with one member per role (each with the
 * token "token-<role>"); resolves with {organizationId, users: {role: id}}.
 */
export async function seedOrganisation(standin) {
  const made = await standin.request('POST', 'seed', {
    organizations: [{ name: '测试团队' }],
    users: ROLES.map((role) => ({ email: `${role}@example.test`, password: `pw-${role}`, displayName: role })),
  });
  const organizationId = made.organizations[0].id;
  const users = Object.fromEntries(made.users.map((user) => [user.email.split('@')[0], user.id]));
  await standin.request('POST', 'seed', {
    memberships: ROLES.map((role) => ({ userId: users[role], organizationId, role })),
    tokens: ROLES.map((role) => ({ token: `token-${role}`, userId: users[role], organizationId })),
  });
  return { organizationId, users };
}

/** Stores the token of `role` before any page script runs (open the session with navigate: false). */
export function signInAs(page, role) {
  return page.addInitScript((token) => window.localStorage.setItem('ostrelin.authToken', token), `token-${role}`);
}
