'use strict';
// The demo organisation's scripts: one of its own and one public script.
const crypto = require('node:crypto');
const { automation, now } = require('./routes/automation-state');

const node = (id, type, config, next = {}) => ({ id, type, version: 1, config, next });

const ORGANISATION_GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  inputs: [{ key: 'keyword', label: '搜索关键词', type: 'string', required: true, description: '在店铺后台搜索的商品名称' }],
  nodes: [
    node('open', 'browser.navigate', { url: 'https://example.com/' }, { success: 'shot' }),
    node('shot', 'browser.screenshot', {}, { success: 'end' }),
    node('end', 'flow.end', {}),
  ],
  layout: { open: { x: 100, y: 100 }, shot: { x: 370, y: 100 }, end: { x: 640, y: 100 } },
};

const PUBLIC_GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  nodes: [
    node('open', 'browser.navigate', { url: 'https://example.com/' }, { success: 'title' }),
    node('title', 'browser.read', { selector: 'h1' }, { success: 'end' }),
    node('end', 'flow.end', {}),
  ],
};

function seedDemoScripts(data, team) {
  const scripts = automation(data).scripts;
  scripts.push({
    id: crypto.randomUUID(), organizationId: team.id, scope: 'organization', description: '',
    versions: [{ version: 1, name: '店铺巡检', platform: 'Shopify', graph: ORGANISATION_GRAPH, updatedAt: now() }],
  });
  scripts.push({
    id: crypto.randomUUID(), organizationId: null, scope: 'public', publisher: 'Ostrelin 社区', sourceVersion: 1,
    description: '打开页面并读取主标题，适合检查账号能否正常访问目标站点。',
    versions: [{ version: 1, name: '读取页面标题', platform: '通用', graph: PUBLIC_GRAPH, updatedAt: now() }],
  });
}

module.exports = { seedDemoScripts };
