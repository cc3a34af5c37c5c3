'use strict';
// The organisation's members as every member may list them.
const { authenticate } = require('./bearer');
const { tables } = require('../directory');

module.exports = [
  {
    method: 'GET', path: '/api/v1/members',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const data = tables(ctx.data);
      const items = data.memberships
        .filter((m) => m.organizationId === principal.organization.id)
        .map((m) => {
          const user = data.users.find((u) => u.id === m.userId);
          return { userId: user.id, displayName: user.displayName, email: user.email, role: m.role, status: 'active' };
        });
      return { json: { items } };
    },
  },
];
