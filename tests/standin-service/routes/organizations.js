'use strict';
// The organisations of the signed-in user, and the change to another one: a
// new session there, the old token revoked. An organisation the user does not
// belong to is as unknown as one that does not exist.
const { refuse, authenticate } = require('./bearer');
const directory = require('../directory');

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/auth/organizations',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const items = ctx.data.memberships
        .filter((m) => m.userId === principal.user.id)
        .map((m) => {
          const organization = ctx.data.organizations.find((o) => o.id === m.organizationId);
          return { organization: { id: organization.id, name: organization.name }, role: m.role };
        });
      return { json: { items } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/auth/organizations/:organizationId/switch',
    handle(ctx) {
      const { principal, token, refused } = authenticate(ctx);
      if (refused) return refused;
      const { organizationId } = ctx.params;
      if (!directory.membership(ctx.data, principal.user.id, organizationId)) return refuse(404, '团队不存在或你不是其成员');
      directory.closeSession(ctx.data, token);
      return { json: { token: directory.openSession(ctx.data, principal.user.id, organizationId) } };
    },
  },
];
