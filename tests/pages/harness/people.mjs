// A seeded organisation for page tests: one user per role given, each with a
// live session token (so a page can start signed in) and a password (so a
// test can sign in through the form).
import { randomBytes, randomUUID } from 'node:crypto';

export const TOKEN_KEY = 'ostrelin.authToken';

/**
 * Seeds organisation `name` with a user of each role in `roles` (and the
 * given groups and accounts, their organisation filled in) and resolves
 * with {organization, users: {role: {id, email, password, displayName, token}}}.
 */
export async function seedOrganisation(standin, { name = '星河团队', roles = ['owner'], groups = [], accounts = [] } = {}) {
  const organizationId = `org-${randomBytes(4).toString('hex')}`;
  const users = Object.fromEntries(
    roles.map((role) => [
      role,
      {
        id: `user-${role}-${randomBytes(4).toString('hex')}`,
        email: `${role}.${organizationId}@example.test`,
        password: `pages-${randomBytes(6).toString('hex')}`,
        displayName: `${role} 测试`,
        token: randomBytes(24).toString('hex'),
      },
    ]),
  );
  await standin.seed({
    organizations: [{ id: organizationId, name }],
    users: Object.values(users).map(({ id, email, password, displayName }) => ({ id, email, password, displayName })),
    memberships: Object.entries(users).map(([role, user]) => ({ userId: user.id, organizationId, role })),
    groups: groups.map((group) => ({ organizationId, ...group })),
    accounts: accounts.map((account) => ({ organizationId, ...account })),
    tokens: Object.values(users).map((user) => ({ token: user.token, userId: user.id, organizationId })),
  });
  return { organization: { id: organizationId, name }, users };
}

/**
 * An organisation with its owner and one account (`account`'s fields, an id
 * made here); resolves with {organization, owner, accountId}.
 */
export async function seedOwnerWithAccount(standin, account) {
  const accountId = randomUUID();
  const {
    organization,
    users: { owner },
  } = await seedOrganisation(standin, { roles: ['owner'], accounts: [{ id: accountId, ...account }] });
  return { organization, owner, accountId };
}

/** The page storage that starts a page signed in as `user`. */
export function signedInAs(user) {
  return { [TOKEN_KEY]: user.token };
}
