'use strict';
// Signing in and out, and the identity of a token (state: ../directory.js).
// Sign-in matches the address trimmed and without regard to case and opens a
// session in the user's first organisation; wrong credentials are refused
// with 400, never 401 (which the client reads as an expired sign-in).
const { refuse, authenticate } = require('./bearer');
const directory = require('../directory');

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/auth/login',
    handle(ctx) {
      let body;
      try {
        body = ctx.json();
      } catch {
        return refuse(400, '请求格式无效');
      }
      const { email, password } = body ?? {};
      if (typeof email !== 'string' || typeof password !== 'string' || !email.trim() || !password) {
        return refuse(400, '请输入邮箱和密码');
      }
      const user = directory.findUserByEmail(ctx.data, email);
      if (!user || !directory.passwordMatches(user, password)) return refuse(400, '邮箱或密码错误');
      const member = directory.firstMembership(ctx.data, user.id);
      if (!member) return refuse(403, '该账号尚未加入任何团队');
      return { json: { token: directory.openSession(ctx.data, user.id, member.organizationId) } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/auth/me',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const { user, organization, role } = principal;
      return {
        json: {
          user: { id: user.id, email: user.email, displayName: user.displayName, emailVerified: user.emailVerified },
          organization: { id: organization.id, name: organization.name },
          role,
        },
      };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/auth/logout',
    handle(ctx) {
      const { token, refused } = authenticate(ctx);
      if (refused) return refused;
      directory.closeSession(ctx.data, token);
      return { status: 204 };
    },
  },
];
