// The service's recording rules as the stand-in plays them, through the
// client: a save by id that replaces, pages by offset per account, who may
// write, and deleting.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { tokenStore } from '../../foundation/storage';
import { seedTeam, startStandinService, type StandinService } from '../../testing/standinService';
import { automationApi, type AutomationRecording } from '../../automation-engine';

const ORG = '7d0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '7d0c1a2b-2222-4c4c-9d9d-000000000002';
const AUDITOR = '7d0c1a2b-3333-4c4c-9d9d-000000000003';
const FIRST = '7d0c1a2b-5555-4c4c-9d9d-000000000005';
const SECOND = '7d0c1a2b-6666-4c4c-9d9d-000000000006';

let service: StandinService;

const recording = (index: number, accountId: string): AutomationRecording => ({
  id: `7d0c1a2b-9999-4c4c-9d9d-${String(index).padStart(12, '0')}`,
  accountId,
  name: `录制 ${index}`,
  platform: 'TikTok',
  state: 'completed',
  events: [{ id: 'e1', action: 'click' }],
});

const status = (promise: Promise<unknown>) =>
  promise.then(
    () => 200,
    (error: { status: number }) => error.status,
  );

beforeAll(async () => {
  service = await startStandinService();
  await seedTeam(
    service,
    ORG,
    { owner: OWNER, auditor: AUDITOR },
    {
      accounts: [
        { id: FIRST, organizationId: ORG, displayName: '甲' },
        { id: SECOND, organizationId: ORG, displayName: '乙' },
      ],
    },
  );
});

afterAll(async () => {
  await service?.stop();
});

describe('recordings at the service', () => {
  it('stores by id, pages by offset and filters by account', async () => {
    tokenStore.save({ token: 'owner' });
    for (let index = 1; index <= 22; index += 1)
      await automationApi.saveAutomationRecording(recording(index, index <= 21 ? FIRST : SECOND));
    const replaced = await automationApi.saveAutomationRecording({ ...recording(1, FIRST), name: '改名' });
    expect(replaced.name).toBe('改名');
    expect(typeof replaced.updatedAt).toBe('string');

    const first = await automationApi.listAutomationRecordings();
    expect([first.items.length, first.hasMore, first.nextOffset]).toEqual([20, true, 20]);
    const second = await automationApi.listAutomationRecordings(undefined, 20);
    expect([second.items.length, second.hasMore, second.nextOffset]).toEqual([2, false, undefined]);
    expect(first.items[0].name).toBe('改名');
    const ofSecond = await automationApi.listAutomationRecordings(SECOND);
    expect(ofSecond.items.map((item) => item.accountId)).toEqual([SECOND]);
  });

  it('lets auditors read but not write, and deletes once', async () => {
    tokenStore.save({ token: 'auditor' });
    expect((await automationApi.listAutomationRecordings(SECOND)).items).toHaveLength(1);
    expect(await status(automationApi.saveAutomationRecording(recording(30, FIRST)))).toBe(403);
    expect(await status(automationApi.deleteAutomationRecording(recording(22, SECOND).id))).toBe(403);
    tokenStore.save({ token: 'owner' });
    expect(await status(automationApi.saveAutomationRecording(recording(31, '7d0c1a2b-0000-4c4c-9d9d-000000000000')))).toBe(404);
    expect(await status(automationApi.deleteAutomationRecording(recording(22, SECOND).id))).toBe(200);
    expect(await status(automationApi.deleteAutomationRecording(recording(22, SECOND).id))).toBe(404);
    expect((await automationApi.listAutomationRecordings(SECOND)).items).toEqual([]);
  });
});
