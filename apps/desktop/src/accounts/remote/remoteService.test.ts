import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { keptRequestIds } from '../../api/keptRequestIds';
import { UNKNOWN_OUTCOME_TEXT } from '../../api/unknownOutcome';
import { pageTimers } from '../../foundation/timers';
import { installFakeService, type FakeService, type ServiceAnswer } from '../../testing/fakeService';
import { anAccount } from '../../testing/records';
import { itTellsLostAnswersAsUnknown } from '../../testing/writeOutcomes';
import { RemoteSessionManager } from './remoteManager';
import { remoteService } from './remoteService';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const BODY = { deviceId: 'device-here', controlEpoch: 1 };

describe('a workbench write whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['remote start', `POST /accounts/${ID}/remote-start-requests`, () => remoteService.start(ID, { requestId: 'r1', deviceId: 'd' })],
    ['control', `POST /remote-sessions/${ID}/control`, () => remoteService.control(ID, BODY)],
    ['take control', `POST /remote-sessions/${ID}/take-control`, () => remoteService.takeControl(ID, BODY)],
    ['stop', `POST /remote-sessions/${ID}/stop`, () => remoteService.stop(ID, BODY)],
    ['cancel', `POST /remote-start-requests/${ID}/cancel`, () => remoteService.cancel(ID)],
  ]);
});

describe("a remote start's request id", () => {
  let fake: FakeService;
  let cache: QueryClient;
  const managers: RemoteSessionManager[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeService();
    cache = new QueryClient();
  });
  afterEach(() => {
    for (const made of managers.splice(0)) made.disable();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  /** A workbench's manager for the identity `scope`; each makes its own new ids. */
  function manager(scope = 'org:user') {
    let made = 0;
    const remote = new RemoteSessionManager({
      service: remoteService,
      timers: pageTimers,
      randomUUID: () => `${scope}-id-${++made}-${managers.length}`,
      deviceId: () => 'device-here',
      requestIds: keptRequestIds(cache, 'remote-starts', scope),
    });
    remote.enable();
    managers.push(remote);
    return remote;
  }

  const starts = (accountId = ID) => fake.bodiesOf(`POST /accounts/${accountId}/remote-start-requests`).map((body) => body.requestId);
  /** Each press of "云端启动" meets the next answer. */
  function answers(...each: Array<ServiceAnswer | Error>) {
    fake.on(`GET /accounts/${ID}/remote-session`, () => ({ json: null }));
    fake.on(`POST /accounts/${ID}/remote-start-requests`, () => {
      const next = each.shift()!;
      if (next instanceof Error) throw next;
      return next;
    });
  }
  const waiting = { status: 201, json: { id: 'r1', state: 'waiting', reason: 'cloud_capacity' } };
  const page = (status: number) => ({ status, text: `<html><h1>${status}</h1></html>` });

  it('is sent again after a lost answer, a 503 page, a 429 and a 502 page, until the service answers', async () => {
    answers(new TypeError('Failed to fetch'), page(503), { status: 429, json: { message: '请求过于频繁' } }, page(502), waiting);
    const remote = manager();
    const told: string[] = [];
    for (let press = 0; press < 5; press++) {
      await remote.add(anAccount({ id: ID }), true);
      told.push(remote.entry(ID)!.error);
    }
    expect(told).toEqual([UNKNOWN_OUTCOME_TEXT, '请求失败（503）', '请求过于频繁', UNKNOWN_OUTCOME_TEXT, '']);
    expect(new Set(starts())).toEqual(new Set([starts()[0]]));
    expect(starts()).toHaveLength(5);
  });

  it("is given up at the service's own refusal: the next press asks anew", async () => {
    answers({ status: 409, json: { message: '账号正在使用' } }, waiting);
    const remote = manager();
    await remote.add(anAccount({ id: ID }), true);
    expect(remote.entry(ID)!.error).toBe('账号正在使用');
    await remote.add(anAccount({ id: ID }), true);
    const [first, second] = starts();
    expect(second).not.toBe(first);
  });

  it("outlives the workbench's manager for the same identity, never passing to another", async () => {
    answers(new TypeError('Failed to fetch'), waiting, waiting);
    const first = manager();
    await first.add(anAccount({ id: ID }), true);
    first.disable();
    await manager().add(anAccount({ id: ID }), true);
    await manager('org:other-user').add(anAccount({ id: ID }), true);
    const [lost, again, other] = starts();
    expect(again).toBe(lost);
    expect(other).not.toBe(lost);
  });
});
