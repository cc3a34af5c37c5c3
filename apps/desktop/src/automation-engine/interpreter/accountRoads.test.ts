// The session set-up through the accounts area's real start and stop roads,
// with the fake shell and service of the account road fixture.
import { afterEach, describe, expect, it } from 'vitest';

import { leaseStore } from '../../accounts';
import { account, ACCOUNT_ID, LEASE_ID, restoreGlobals, road as accountRoad, SESSION_ID } from '../../testing/accountRoad';
import { defaultEnvironment } from './defaultEnvironment';
import { SessionStartFailed } from './errors';
import { createAutomationInterpreter } from './interpreter';

afterEach(restoreGlobals);

/** The account road, with the service's whole account record. */
function road() {
  const fixture = accountRoad();
  fixture.service.on(`GET /accounts/${ACCOUNT_ID}`, () => ({ json: { ...account(), state: 'available' } }));
  return fixture;
}

const leases = `/accounts/${ACCOUNT_ID}/leases`;
const binding = { leaseId: LEASE_ID, sessionId: SESSION_ID, deviceId: 'device-1', fencingToken: 7 };

describe('automation session on the account roads', () => {
  it("pairs the extension through the account's start and reports the lease running", async () => {
    const { shell, service } = road();
    const interpreter = createAutomationInterpreter(defaultEnvironment);
    const lease = await interpreter.acquireAutomationSession(ACCOUNT_ID, async () => undefined);

    expect(shell.names()).toEqual([
      'prepare_automation_session',
      'restore_account_user_data',
      'configure_media_session',
      'prepare_browser_extensions',
      'start_account',
      'wait_automation_session',
    ]);
    expect((shell.argsOf('start_account')[0].request as { automationBootstrapUrl: string }).automationBootstrapUrl).toBe(
      `chrome-extension://${__OSTRELIN_AUTOMATION_EXTENSION_ID__}/bootstrap.html#nonce-1`,
    );
    expect(service.routes()).toEqual([
      `GET /accounts/${ACCOUNT_ID}`,
      `POST ${leases}`,
      `POST ${leases}/${LEASE_ID}/heartbeat`,
      'GET /platform-catalog',
      'GET /browser-extensions',
      `POST ${leases}/${LEASE_ID}/running`,
    ]);
    expect(lease.state).toBe('running');
    expect(leaseStore.get(ACCOUNT_ID)?.state).toBe('running');
  });

  it('failing to pair photographs, clears media, stops with the lease and releases it as start_failed', async () => {
    const { shell, service } = road();
    shell
      .on('wait_automation_session', () => {
        throw { code: 'AUTOMATION_PAIRING_FAILED', message: 'automation extension did not pair with this browser session' };
      })
      .on('execute_automation_node', () => {
        throw { code: 'AUTOMATION_COMMAND_FAILED', message: 'automation extension is not paired' };
      });
    const progress: string[] = [];
    const interpreter = createAutomationInterpreter(defaultEnvironment);
    const failure = await interpreter
      .acquireAutomationSession(ACCOUNT_ID, (lease) => interpreter.saveFailureScreenshot('run-1', lease, (text) => progress.push(text)))
      .catch((error: unknown) => error);

    expect(failure).toBeInstanceOf(SessionStartFailed);
    expect(failure).toMatchObject({ message: 'automation extension did not pair with this browser session', lease: binding });
    expect(shell.names().slice(-4)).toEqual(['wait_automation_session', 'execute_automation_node', 'clear_media_session', 'stop_account']);
    expect(shell.argsOf('execute_automation_node')[0]).toMatchObject({
      sessionId: SESSION_ID,
      node: { id: 'failure_screenshot', type: 'browser.screenshot', version: 1, config: {}, next: {} },
    });
    expect(shell.argsOf('stop_account')[0]).toEqual({ accountId: ACCOUNT_ID, lease: binding });
    expect(service.bodiesOf(`DELETE ${leases}/${LEASE_ID}`)[0]).toMatchObject({ ...binding, reason: 'start_failed' });
    expect(leaseStore.get(ACCOUNT_ID)).toBeUndefined();
    expect(progress).toEqual(['任务失败，保存现场截图…', '失败现场截图保存失败：automation extension is not paired；正在结束任务…']);
  });
});
