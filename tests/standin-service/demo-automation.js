'use strict';
// The demo organisation's automation: one organisation script and one task
// that runs it on demand on the first shop account.
const { automation, newId, now } = require('./routes/automation-state');

const GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  inputs: [{ key: 'homepage', label: '店铺首页', type: 'string', required: true, description: '打开后读取页面标题' }],
  nodes: [
    { id: 'open', type: 'browser.navigate', version: 1, config: { url: '$input.homepage' }, next: { success: 'title' } },
    { id: 'title', type: 'browser.read', version: 1, config: { selector: 'title' }, next: { success: 'end' } },
    { id: 'end', type: 'flow.end', version: 1, config: {}, next: {} },
  ],
  layout: { open: { x: 80, y: 100 }, title: { x: 370, y: 100 }, end: { x: 660, y: 100 } },
};

function seedDemoAutomation(data, { team, account, homepage }) {
  const state = automation(data);
  const script = {
    id: newId(),
    organizationId: team.id,
    scope: 'organization',
    description: '打开店铺首页并读取页面标题',
    versions: [{ version: 1, name: '检查店铺首页', platform: account.platform, graph: GRAPH, updatedAt: now() }],
  };
  state.scripts.push(script);
  state.tasks.push({
    id: newId(),
    organizationId: team.id,
    accountId: account.id,
    scriptId: script.id,
    scriptName: '检查店铺首页',
    scriptVersion: 1,
    displayVersion: 1,
    versionPolicy: 'latest',
    inputs: { homepage },
    scheduledAt: null,
    executionTarget: 'local',
    state: 'enabled',
    direct: false,
  });
}

module.exports = { seedDemoAutomation };
