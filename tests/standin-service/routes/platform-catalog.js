'use strict';
// The organisation's platform catalogue: data.platformCatalog[organizationId]
// (a list of {name, icon, url, recommended, aliases}), else the suggestions below.
const { authenticate } = require('./bearer');

const SUGGESTED = [
  { name: 'TikTok', icon: '', url: 'https://www.tiktok.com/', recommended: true, aliases: [] },
  { name: 'Instagram', icon: '', url: 'https://www.instagram.com/', recommended: true, aliases: [] },
];

module.exports = [
  {
    method: 'GET', path: '/api/v1/platform-catalog',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      return { json: { items: ctx.data.platformCatalog?.[principal.organization.id] ?? SUGGESTED } };
    },
  },
];
