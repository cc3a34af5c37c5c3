import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeService, type FakeService } from '../testing/fakeService';
import { itTellsLostAnswersAsUnknown } from '../testing/writeOutcomes';
import { UNKNOWN_OUTCOME_TEXT } from './unknownOutcome';
import {
  accountsApi,
  browserExtensionsApi,
  groupsApi,
  invitationsApi,
  leasesApi,
  membersApi,
  platformCatalogApi,
  proxiesApi,
} from './service';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const PROXY = { type: 'http', host: 'proxy.test', port: 8080, authType: 'none' } as unknown as Parameters<typeof proxiesApi.update>[1];
const PLATFORM = { name: '小红书', icon: '', url: '' };

describe('a change to the organisation whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['group create', 'POST /groups', () => groupsApi.create('新分组', null)],
    ['group rename', `PATCH /groups/${ID}`, () => groupsApi.update(ID, { name: '改名' })],
    ['group move', `PATCH /groups/${ID}`, () => groupsApi.update(ID, { parentGroupId: null, sortOrder: 0 })],
    ['group delete', `DELETE /groups/${ID}`, () => groupsApi.remove(ID)],
    ['platform add', 'POST /platform-catalog', () => platformCatalogApi.add(PLATFORM)],
    ['platform edit', 'PUT /platform-catalog', () => platformCatalogApi.edit(PLATFORM)],
    ['proxy create', 'POST /network-profiles', () => proxiesApi.create(PROXY)],
    ['proxy update', `PATCH /network-profiles/${ID}`, () => proxiesApi.update(ID, PROXY)],
    ['proxy delete', `DELETE /network-profiles/${ID}`, () => proxiesApi.remove(ID)],
    ['member role change', `PATCH /members/${ID}`, () => membersApi.update(ID, { role: 'admin' })],
    ['member removal', `DELETE /members/${ID}`, () => membersApi.remove(ID)],
    ['member account access', `PUT /members/${ID}/account-access`, () => membersApi.setAccountAccess(ID, [])],
    ['invitation revoke', `DELETE /member-invitations/${ID}`, () => invitationsApi.revoke(ID)],
    ['invitation resend', `POST /member-invitations/${ID}/resend`, () => invitationsApi.resend(ID)],
    ['extension upload', 'POST /browser-extensions', () => browserExtensionsApi.upload(new Blob(['PK']), 'a.zip')],
    ['extension switch', `PATCH /browser-extensions/${ID}`, () => browserExtensionsApi.setEnabled(ID, false)],
    ['extension delete', `DELETE /browser-extensions/${ID}`, () => browserExtensionsApi.remove(ID)],
    ['account change', `PATCH /accounts/${ID}`, () => accountsApi.update(ID, { displayName: '改名' })],
    ['account archive', `POST /accounts/${ID}/archive`, () => accountsApi.archive(ID)],
    ['account restore', `POST /accounts/${ID}/restore`, () => accountsApi.restore(ID)],
    ['lease recovery', `POST /accounts/${ID}/leases/recover`, () => leasesApi.recover(ID)],
  ]);
});

describe('a write answered by something other than the service', () => {
  let fake: FakeService;
  beforeEach(() => {
    fake = installFakeService();
  });
  afterEach(() => vi.unstubAllGlobals());

  const page = (status: number) => ({ status, text: `<html><h1>${status} Bad Gateway</h1></html>` });
  it.each([
    ["a gateway's 502 page: may have been stored", page(502), UNKNOWN_OUTCOME_TEXT],
    ["a gateway's 504 page: may have been stored", page(504), UNKNOWN_OUTCOME_TEXT],
    ["a gateway's empty 504", { status: 504, text: '' }, UNKNOWN_OUTCOME_TEXT],
    ["the service's own 502 refusal", { status: 502, json: { message: '分组服务暂不可用' } }, '分组服务暂不可用'],
    ['a 503 page: not taken on', page(503), '请求失败（503）'],
    ["a 500 page: the service's failure", page(500), '请求失败（500）'],
  ])('%s', async (_name, answer, text) => {
    fake.on('POST /groups', () => answer);
    await expect(groupsApi.create('新分组', null)).rejects.toThrow(text);
  });
});
