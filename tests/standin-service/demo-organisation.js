'use strict';
// What the demo organisation shows on its members, audit and collected pages:
// an admin and an auditor (fresh random passwords), audit events of the last
// days, and collected posts with their authors.
const crypto = require('node:crypto');
const { seed, now } = require('./directory');
const audit = require('./audit-log');
const collected = require('./collected-store');

const ADMIN_EMAIL = 'admin@demo.ostrelin.test';
const AUDITOR_EMAIL = 'auditor@demo.ostrelin.test';
const HOUR = 60 * 60 * 1000;

const POSTS = [
  {
    kind: 'image',
    platformContentId: 'xhs-1001',
    title: '春季新品开箱',
    body: '今天收到了新款帆布包，\n容量很大，颜色也好看。',
    tags: ['开箱', '帆布包'],
    author: ['小林的日常', 'xhs-u-01'],
    metrics: { likes: 1280, comments: 96, collects: 310 },
  },
  {
    kind: 'video',
    platformContentId: 'xhs-1002',
    title: '三分钟学会手冲咖啡',
    body: '磨豆、闷蒸、注水，三步就够。',
    tags: ['咖啡'],
    author: ['咖啡研究所', 'xhs-u-02'],
    metrics: { likes: 860, shares: 45 },
  },
  {
    kind: 'text',
    platformContentId: 'xhs-1003',
    title: '',
    body: '周末去了湖边露营，风很大但是很开心。',
    tags: [],
    author: ['小林的日常', 'xhs-u-01'],
    metrics: {},
  },
];

// `team` is the demo organisation, `owner` its owner, `accounts` its accounts.
// Returns the passwords of the two new members ({admin, auditor}).
function seedOrganisationPages(data, { team, owner, member, accounts, invitation }) {
  const passwords = { admin: crypto.randomBytes(12).toString('base64url'), auditor: crypto.randomBytes(12).toString('base64url') };
  const {
    users: [admin, auditor],
  } = seed(data, {
    users: [
      { email: ADMIN_EMAIL, password: passwords.admin, displayName: '演示管理员' },
      { email: AUDITOR_EMAIL, password: passwords.auditor, displayName: '演示审计员' },
    ],
  });
  seed(data, {
    memberships: [
      { userId: admin.id, organizationId: team.id, role: 'admin' },
      { userId: auditor.id, organizationId: team.id, role: 'auditor' },
    ],
  });

  invitation.deliveryStatus = 'sent';
  const as = (user) => ({ user, organization: team });
  const events = [
    [owner, 'invitation.create', { type: 'invitation', id: invitation.id, name: invitation.email }],
    [owner, 'member.update', { type: 'member', id: admin.id, name: admin.displayName }],
    [admin, 'member.account_access.replace', { type: 'member', id: member.id, name: member.displayName }],
    [admin, 'account.update', { type: 'account', id: accounts[0].id, name: accounts[0].displayName }],
    [member, 'account.session.start', { type: 'account', id: accounts[2].id, name: accounts[2].displayName }],
    [member, 'account.session.end', { type: 'account', id: accounts[2].id, name: accounts[2].displayName }],
  ];
  const start = now(data) - events.length * 5 * HOUR;
  events.forEach(([actor, action, target], index) => {
    audit.record(data, as(actor), action, target).occurredAt = new Date(start + index * 5 * HOUR).toISOString();
  });

  for (const post of POSTS) {
    collected.save(data, team.id, {
      platform: '小红书',
      kind: post.kind,
      platformContentId: post.platformContentId,
      document: {
        title: post.title,
        body: post.body,
        hashtags: post.tags,
        link: `https://www.xiaohongshu.com/explore/${post.platformContentId}`,
      },
      sourceMedia: [],
      metrics: post.metrics,
      author: { name: post.author[0], platformUserId: post.author[1] },
      publishedAt: new Date(now(data) - 48 * HOUR).toISOString(),
    });
  }
  return passwords;
}

module.exports = { seedOrganisationPages };
