'use strict';
// The demo organisation `--demo` starts with: an owner, an admin, a member and
// an auditor (each with a fresh random password), a second organisation of the owner, two groups,
// the demo proxy's record, a few direct accounts (grouped, ungrouped,
// archived) on the platforms of its catalogue (whose start pages the demo
// serves), a public script, an invitation for an address without an account and one exit
// for the exit-IP lookups, audit events, collected posts, a publishing account
// per channel, and AI jobs that finish by themselves after a moment. Returns
// the sign-in and invitation lines, which only the console of whoever started
// the stand-in sees.
//
// `site` is {plainOrigin: "http://127.0.0.1:<port>", proxy: {port, username, password}}.
const crypto = require('node:crypto');
const { seed, hashPassword, findUserByEmail } = require('./directory');
const { invitationMessage } = require('./outbox');
const { stateOf: invitationState } = require('./invitations');
const { seedOrganisationPages } = require('./demo-organisation');
const { seedDemoAutomation } = require('./demo-automation');
const { seedDemoPublicScripts } = require('./demo-public-scripts');
const { seedDemoPublishing } = require('./demo-publishing');
const { catalogueEntries, startPageOf } = require('./demo-sites');

// How long a demo AI job takes.
const AI_JOB_MS = 3000;
// The demo's exit, which the exit-IP lookups and the demo proxy report.
const EXIT = {
  ip: '203.0.113.10',
  country_code: 'CN',
  city: 'Shanghai',
  timezone: 'Asia/Shanghai',
  latitude: 31.2304,
  longitude: 121.4737,
  languages: 'zh-CN,zh',
};

const OWNER_EMAIL = 'owner@demo.ostrelin.test';
const MEMBER_EMAIL = 'member@demo.ostrelin.test';
const INVITEE_EMAIL = 'invitee@demo.ostrelin.test';
const DEMO_USERS = {
  owner: OWNER_EMAIL,
  member: MEMBER_EMAIL,
  admin: 'admin@demo.ostrelin.test',
  auditor: 'auditor@demo.ostrelin.test',
};

function password() {
  return crypto.randomBytes(12).toString('base64url');
}

// `mail` keeps the invitation's message in the outbox.
function seedDemo(data, mail, site) {
  const passwords = { owner: password(), member: password() };
  const {
    organizations: [team, second],
    users: [owner, member],
  } = seed(data, {
    organizations: [{ name: '演示团队' }, { name: '演示团队（第二组织）' }],
    users: [
      { email: OWNER_EMAIL, password: passwords.owner, displayName: '演示所有者' },
      { email: MEMBER_EMAIL, password: passwords.member, displayName: '演示成员' },
    ],
  });
  const {
    groups: [shops, social],
    proxies: [demoProxy],
  } = seed(data, {
    memberships: [
      { userId: owner.id, organizationId: team.id, role: 'owner' },
      { userId: member.id, organizationId: team.id, role: 'member' },
      { userId: owner.id, organizationId: second.id, role: 'owner' },
    ],
    groups: [
      { organizationId: team.id, name: '电商店铺' },
      { organizationId: team.id, name: '社媒运营' },
    ],
    proxies: [
      {
        organizationId: team.id,
        type: 'http',
        host: '127.0.0.1',
        port: site.proxy.port,
        authType: 'username_password',
        username: site.proxy.username,
        password: site.proxy.password,
        expectedExit: { country: 'CN' },
      },
    ],
  });
  const {
    invitations: [invited],
    accounts,
  } = seed(data, {
    accounts: [
      { organizationId: team.id, displayName: '店铺主账号', platform: 'Shopify', groupId: shops.id },
      { organizationId: team.id, displayName: '店铺客服', platform: 'Shopify', groupId: shops.id, environmentOs: 'macos' },
      { organizationId: team.id, displayName: '品牌主页', platform: 'TikTok', groupId: social.id },
      { organizationId: team.id, displayName: '测试账号', platform: 'Amazon' },
      { organizationId: team.id, displayName: '旧账号', platform: 'Amazon', state: 'archived' },
      { organizationId: second.id, displayName: '第二组织账号', platform: 'Shopify' },
    ],
    invitations: [{ organizationId: team.id, email: INVITEE_EMAIL, role: 'member', invitedBy: owner.id }],
  });
  const invitation = mail(data, invitationMessage(data, invited, team.name));
  const organisationPasswords = seedOrganisationPages(data, { team, owner, member, accounts, invitation: invited });
  // The scripts open the demo's own shop page, which answers offline.
  const shopPage = startPageOf(site.plainOrigin, 'shopify');
  seedDemoAutomation(data, { team, account: accounts[0], homepage: shopPage });
  seedDemoPublicScripts(data, shopPage);
  // One plausible exit for the exit-IP lookups of a demo build.
  data.exitLookup = EXIT;
  data.demo = { teamId: team.id, secondId: second.id, proxyId: demoProxy.id, invitation };
  seedDemoPublishing(data, team);
  data.aiSettleAfterMs = AI_JOB_MS;
  placeDemo(data, site);
  return signInLines(data, site, { ...passwords, ...organisationPasswords });
}

// Where the demo is at this start: the platform start pages' origin and the
// demo proxy's port (kept, so the next start comes back to them when it can)
// and password.
function placeDemo(data, site) {
  const { teamId, secondId, proxyId } = data.demo;
  data.demo.places = { sitePort: Number(new URL(site.plainOrigin).port), proxyPort: site.proxy.port };
  data.platformCatalog = { [teamId]: catalogueEntries(site.plainOrigin), [secondId]: catalogueEntries(site.plainOrigin) };
  const proxy = data.proxies.find((entry) => entry.id === proxyId);
  if (proxy) Object.assign(proxy, { port: site.proxy.port, username: site.proxy.username, password: site.proxy.password });
}

// A demo kept from an earlier start (`data` as it was left): everything the
// users made stays; the four demo users get new passwords and the start pages
// and the proxy their new places. Returns the sign-in lines.
function resumeDemo(data, site) {
  const passwords = {};
  for (const [role, email] of Object.entries(DEMO_USERS)) {
    const user = findUserByEmail(data, email);
    if (!user) continue;
    passwords[role] = password();
    user.passwordHash = hashPassword(passwords[role]);
  }
  placeDemo(data, site);
  return signInLines(data, site, passwords);
}

function signInLines(data, site, passwords) {
  const team = data.organizations.find((organization) => organization.id === data.demo.teamId);
  const invitation = data.demo.invitation;
  const pending = (data.invitations ?? []).some((entry) => entry.email === INVITEE_EMAIL && invitationState(data, entry) === 'pending');
  return [
    'Demo service: sign in as',
    ...Object.entries(DEMO_USERS)
      .filter(([role]) => passwords[role])
      .map(([role, email]) => `  ${role.padEnd(7)} ${email}   password ${passwords[role]}`),
    '(passwords are new at every start)',
    `Demo proxy: http://127.0.0.1:${site.proxy.port} (the organisation's proxy record; it reaches the demo's own sites only)`,
    ...(pending && invitation
      ? [
          `Invitation to ${team.name} for ${INVITEE_EMAIL} (no account yet): "加入团队" with`,
          `  code    ${invitation.code}`,
          `  link    ${invitation.deepLink}`,
        ]
      : []),
  ];
}

module.exports = { seedDemo, resumeDemo, EXIT };
