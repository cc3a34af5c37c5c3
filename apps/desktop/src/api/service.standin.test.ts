// The service operations read their answers where they enter the program: an
// answer they cannot use is refused with a text of this program's own, and a
// record with missing or mistyped fields gets its defaults.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';

import { tokenStore } from '../foundation/storage';
import { startStandinService, type StandinService } from '../testing/standinService';
import { authApi, invitationsApi, membersApi, platformCatalogApi } from './service';

let service: StandinService;

beforeAll(async () => {
  service = await startStandinService();
});

afterAll(async () => {
  await service?.stop();
});

beforeEach(() => tokenStore.save({ token: 'owner' }));

const answer = (method: string, path: string, json: unknown) =>
  service.control('answers', { method, path: `/api/v1${path}`, answers: [{ json }] });

it.each([
  ['a sign-in without a token', 'POST', '/auth/login', {}, () => authApi.login({ email: 'a@b.test', password: '12345678' }), '登录凭据'],
  [
    'a sign-in with a token of another type',
    'POST',
    '/auth/login',
    { token: 7 },
    () => authApi.login({ email: 'a@b.test', password: '12345678' }),
    '登录凭据',
  ],
  ['an empty token', 'POST', '/auth/invitations/code', { token: '' }, () => invitationsApi.code('ABC123'), '登录凭据'],
  ['a switch without a token', 'POST', '/auth/organizations/o1/switch', [], () => authApi.switchOrganization('o1'), '登录凭据'],
  ['an identity that is no record', 'GET', '/auth/me', ['user'], () => authApi.me(), '身份信息'],
  [
    'a saved platform without its name',
    'POST',
    '/platform-catalog',
    { icon: '' },
    () => platformCatalogApi.add({ name: 'Web', icon: '', url: '' }),
    '平台',
  ],
  ['an invitation link without the link', 'GET', '/member-invitations/i1/link', { url: 'x' }, () => invitationsApi.link('i1'), '邀请链接'],
])('refuses %s', async (_, method, path, json, call, what) => {
  await answer(method, path, json);
  await expect(call()).rejects.toThrow(`服务返回的${what}无法识别`);
});

it('completes records with missing or mistyped fields and leaves out those without their identity', async () => {
  await answer('GET', '/members/u1/account-access', { items: [{ accountId: 'a1', displayName: null, role: 3 }, { role: 'viewer' }] });
  await expect(membersApi.accountAccess('u1')).resolves.toEqual({
    items: [{ accountId: 'a1', displayName: '', platform: '', role: 'none' }],
  });

  await answer('GET', '/auth/organizations', { items: [{ organization: { id: 'o1' }, role: 'owner' }, { role: 'admin' }, 'x'] });
  await expect(authApi.organizations()).resolves.toEqual({ items: [{ organization: { id: 'o1', name: '' }, role: 'owner' }] });

  await answer('POST', '/auth/registration-codes', { email: 'a@b.test', token: 't', retryAfter: 'soon' });
  await expect(authApi.registrationCode('a@b.test')).resolves.toEqual({ email: 'a@b.test', token: 't', expiresAt: '', retryAfter: 0 });
});
