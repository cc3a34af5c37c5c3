'use strict';
// The public script every demo organisation sees.
const { automation, newId, now } = require('./routes/automation-state');

// `url`: the page the script opens.
const graphOpening = (url) => ({
  schemaVersion: 1,
  entry: 'open',
  nodes: [
    { id: 'open', type: 'browser.navigate', version: 1, config: { url }, next: { success: 'title' } },
    { id: 'title', type: 'browser.read', version: 1, config: { selector: 'h1' }, next: { success: 'end' } },
    { id: 'end', type: 'flow.end', version: 1, config: {}, next: {} },
  ],
});

function seedDemoPublicScripts(data, url) {
  automation(data).scripts.push({
    id: newId(),
    organizationId: null,
    scope: 'public',
    publisher: 'Ostrelin 社区',
    sourceVersion: 1,
    description: '打开页面并读取主标题，适合检查账号能否正常访问目标站点。',
    versions: [{ version: 1, name: '读取页面标题', platform: '通用', graph: graphOpening(url), updatedAt: now() }],
  });
}

module.exports = { seedDemoPublicScripts };
