'use strict';
// The organisation directory the identity and account routes share: users,
// organisations, memberships with roles, sign-in sessions, and the
// organisations' groups, accounts and proxy records. It lives in the route
// state (`data`), so a reset empties it.
//
//   data.users:         [{id, email, displayName, emailVerified, passwordHash}]
//   data.organizations: [{id, name}]
//   data.memberships:   [{userId, organizationId, role}], the first one of a
//                       user is the organisation sign-in enters
//   data.sessions:      {sha256(token): {userId, organizationId}}
//   data.groups, data.accounts, data.proxies: records carrying organizationId
//   data.invitations:   [{id, token, code, email, role, organizationId,
//                       invitedBy (user id), expiresAt, state, acceptedBy}]
//   data.clockOffsetMs: moves the service's clock (set through the control API)
//
// Passwords and session tokens are kept only as digests, so reading the state
// through the control API never shows one. Invitation tokens and codes are
// kept as they are: the service hands them out again (by code, in links).
const crypto = require('node:crypto');

const ROLES = ['owner', 'admin', 'member', 'auditor'];
const INVITED_ROLES = ['admin', 'member', 'auditor'];
const INVITATION_STATES = ['pending', 'accepted', 'expired', 'revoked'];
const INVITATION_LIFE_MS = 7 * 24 * 60 * 60 * 1000;
// Invitation codes: two groups of five, without the look-alikes 0/O, 1/I/L.
const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';

function tables(data) {
  for (const name of ['users', 'organizations', 'memberships', 'groups', 'accounts', 'proxies', 'invitations']) data[name] ??= [];
  data.sessions ??= {};
  return data;
}

// The service's time in ms: the real clock moved by `data.clockOffsetMs`.
function now(data) {
  return Date.now() + (Number(data.clockOffsetMs) || 0);
}

function randomToken() {
  return crypto.randomBytes(32).toString('base64url');
}

function invitationCode() {
  const pick = () => CODE_ALPHABET[crypto.randomInt(CODE_ALPHABET.length)];
  const group = () => Array.from({ length: 5 }, pick).join('');
  return `${group()}-${group()}`;
}

function digest(text) {
  return crypto.createHash('sha256').update(String(text)).digest('hex');
}

function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const key = crypto.scryptSync(String(password), salt, 32);
  return `${salt.toString('hex')}:${key.toString('hex')}`;
}

function passwordMatches(user, password) {
  const [salt, key] = String(user.passwordHash ?? '').split(':');
  if (!salt || !key) return false;
  const expected = Buffer.from(key, 'hex');
  const given = crypto.scryptSync(String(password), Buffer.from(salt, 'hex'), expected.length);
  return crypto.timingSafeEqual(expected, given);
}

// The user whose address is `email` trimmed, compared without regard to case.
function findUserByEmail(data, email) {
  const wanted = String(email ?? '')
    .trim()
    .toLowerCase();
  if (!wanted) return null;
  return tables(data).users.find((user) => user.email.toLowerCase() === wanted) ?? null;
}

function membership(data, userId, organizationId) {
  return tables(data).memberships.find((m) => m.userId === userId && m.organizationId === organizationId) ?? null;
}

function firstMembership(data, userId) {
  return tables(data).memberships.find((m) => m.userId === userId) ?? null;
}

function openSession(data, userId, organizationId, token = randomToken()) {
  tables(data).sessions[digest(token)] = { userId, organizationId };
  return token;
}

function closeSession(data, token) {
  delete tables(data).sessions[digest(token)];
}

// The signed-in principal of a token: {user, organization, role}, or null when
// the token is unknown, revoked, or its user no longer belongs to the organisation.
function principalOf(data, token) {
  const session = tables(data).sessions[digest(token)];
  if (!session) return null;
  const user = data.users.find((u) => u.id === session.userId);
  const organization = data.organizations.find((o) => o.id === session.organizationId);
  const member = membership(data, session.userId, session.organizationId);
  if (!user || !organization || !member) return null;
  return { user, organization, role: member.role };
}

// ---- seeding -----------------------------------------------------------------

function required(record, field, kind) {
  if (record[field] === undefined || record[field] === null || record[field] === '') {
    throw new Error(`${kind} needs "${field}"`);
  }
  return record[field];
}

function knownId(list, id, kind) {
  if (!list.some((entry) => entry.id === id)) throw new Error(`unknown ${kind} ${id}`);
  return id;
}

function fingerprintConfig(account) {
  return {
    schemaVersion: 1,
    browser: { product: 'Chromium', version: '153', channel: 'stable' },
    locale: { primary: 'zh-CN', languages: ['zh-CN', 'zh'] },
    timezone: { id: 'Asia/Shanghai' },
    display: { mode: 'system' },
    graphics: { profile: 'auto' },
    hardware: { cpuClass: 'standard', memoryGb: 8 },
    permissions: { camera: 'ask', microphone: 'ask', notifications: 'ask' },
    ...(account.fingerprintConfig ?? {}),
  };
}

function seedAccount(data, input) {
  const organizationId = knownId(data.organizations, required(input, 'organizationId', 'an account'), 'organisation');
  if (input.groupId) knownId(data.groups, input.groupId, 'group');
  if (input.networkProfileId) knownId(data.proxies, input.networkProfileId, 'proxy');
  const config = fingerprintConfig(input);
  return {
    id: input.id ?? crypto.randomUUID(),
    organizationId,
    displayName: required(input, 'displayName', 'an account'),
    platform: input.platform ?? 'Web',
    environmentOs: input.environmentOs ?? 'windows',
    groupId: input.groupId ?? null,
    state: input.state ?? 'available',
    // The access of each member by user id; without an entry, auditors view
    // and everyone else operates.
    accessRoles: input.accessRoles ?? {},
    occupiedBy: input.occupiedBy ?? null,
    connectionMode: input.networkProfileId ? 'proxy' : (input.connectionMode ?? 'direct'),
    networkProfileId: input.networkProfileId ?? null,
    fingerprintMode: input.fingerprintMode ?? 'fixed',
    userDataMode: input.userDataMode ?? 'persistent',
    fingerprintConfig: config,
    fingerprintDigest: input.fingerprintDigest ?? digest(JSON.stringify(config)),
    currentUserDataRevision: input.currentUserDataRevision ?? 0,
    updatedAt: input.updatedAt ?? new Date().toISOString(),
  };
}

const seeders = {
  organizations: (data, input) => ({ id: input.id ?? crypto.randomUUID(), name: required(input, 'name', 'an organisation') }),
  users(data, input) {
    const email = String(required(input, 'email', 'a user')).trim();
    if (findUserByEmail(data, email)) throw new Error(`a user with the address ${email} exists`);
    return {
      id: input.id ?? crypto.randomUUID(),
      email,
      displayName: input.displayName ?? email.split('@')[0],
      emailVerified: input.emailVerified ?? true,
      passwordHash: hashPassword(required(input, 'password', 'a user')),
    };
  },
  memberships(data, input) {
    const role = required(input, 'role', 'a membership');
    if (!ROLES.includes(role)) throw new Error(`unknown role ${role}`);
    return {
      userId: knownId(data.users, required(input, 'userId', 'a membership'), 'user'),
      organizationId: knownId(data.organizations, required(input, 'organizationId', 'a membership'), 'organisation'),
      role,
    };
  },
  groups(data, input) {
    if (input.parentGroupId) knownId(data.groups, input.parentGroupId, 'group');
    return {
      id: input.id ?? crypto.randomUUID(),
      organizationId: knownId(data.organizations, required(input, 'organizationId', 'a group'), 'organisation'),
      name: required(input, 'name', 'a group'),
      parentGroupId: input.parentGroupId ?? null,
      sortOrder: input.sortOrder ?? data.groups.filter((g) => g.parentGroupId === (input.parentGroupId ?? null)).length,
    };
  },
  proxies(data, input) {
    const authType = input.authType ?? 'none';
    return {
      id: input.id ?? crypto.randomUUID(),
      organizationId: knownId(data.organizations, required(input, 'organizationId', 'a proxy'), 'organisation'),
      revision: input.revision ?? 1,
      type: input.type ?? 'http',
      host: required(input, 'host', 'a proxy'),
      port: required(input, 'port', 'a proxy'),
      authType,
      username: authType === 'username_password' ? (input.username ?? '') : '',
      password: authType === 'username_password' ? (input.password ?? '') : '',
      expectedExit: input.expectedExit ?? null,
      updatedAt: input.updatedAt ?? new Date().toISOString(),
    };
  },
  accounts: seedAccount,
  invitations(data, input) {
    const organizationId = knownId(data.organizations, required(input, 'organizationId', 'an invitation'), 'organisation');
    const role = input.role ?? 'member';
    if (!INVITED_ROLES.includes(role)) throw new Error(`an invitation cannot give the role ${role}`);
    const state = input.state ?? 'pending';
    if (!INVITATION_STATES.includes(state)) throw new Error(`unknown invitation state ${state}`);
    // The inviter: the given member, else the organisation's first owner or admin.
    const inviter =
      input.invitedBy ??
      tables(data).memberships.find((m) => m.organizationId === organizationId && (m.role === 'owner' || m.role === 'admin'))?.userId;
    if (!inviter || !membership(data, inviter, organizationId)) throw new Error('an invitation needs an inviting member');
    if (input.acceptedBy) knownId(data.users, input.acceptedBy, 'user');
    return {
      id: input.id ?? crypto.randomUUID(),
      token: input.token ?? randomToken(),
      code: input.code ?? invitationCode(),
      email: String(required(input, 'email', 'an invitation')).trim(),
      role,
      organizationId,
      invitedBy: inviter,
      expiresAt: input.expiresAt ?? new Date(now(data) + INVITATION_LIFE_MS).toISOString(),
      state,
      acceptedBy: input.acceptedBy ?? null,
    };
  },
};

const SEED_ORDER = ['organizations', 'users', 'memberships', 'groups', 'proxies', 'accounts', 'invitations'];

// Adds the records of `input` (lists named as the tables, plus "tokens":
// [{token, userId, organizationId}] for sessions opened without signing in),
// filling in ids and defaults. Returns what was added, without password digests.
function seed(data, input) {
  tables(data);
  const unknown = Object.keys(input).filter((name) => !SEED_ORDER.includes(name) && name !== 'tokens');
  if (unknown.length) throw new Error(`unknown seed lists: ${unknown.join(', ')}`);
  const added = {};
  for (const table of SEED_ORDER) added[table] = (input[table] ?? []).map((record) => addRecord(data, table, record));
  for (const { token, userId, organizationId } of input.tokens ?? []) {
    if (!membership(data, userId, organizationId)) throw new Error(`user ${userId} is no member of ${organizationId}`);
    openSession(data, userId, organizationId, required({ token }, 'token', 'a session'));
  }
  added.users = added.users.map(({ passwordHash, ...user }) => user);
  return added;
}

// Adds one record to `table` as seeding does (same checks and defaults) and returns it as stored.
function addRecord(data, table, input) {
  const made = seeders[table](tables(data), input);
  data[table].push(made);
  return made;
}

module.exports = {
  ROLES,
  tables,
  seed,
  addRecord,
  now,
  randomToken,
  digest,
  findUserByEmail,
  hashPassword,
  passwordMatches,
  membership,
  firstMembership,
  openSession,
  closeSession,
  principalOf,
};
