'use strict';
// The desktop program's release check and release history (no token needed),
// answered from the release catalogue (../release-catalogue.js).
const { refuse } = require('./bearer');
const { checkResult, historyPage } = require('../release-catalogue');

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/desktop-updates/check',
    handle(ctx) {
      const [platform, version, osVersion] = ['platform', 'version', 'osVersion'].map((name) => ctx.query.get(name));
      if (!platform || !version || osVersion === null) return refuse(400, '缺少平台或版本信息');
      return { json: checkResult(ctx.data, { platform, version, osVersion }) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/desktop-releases',
    handle(ctx) {
      const platform = ctx.query.get('platform');
      const offset = Number(ctx.query.get('offset') ?? 0);
      const limit = Number(ctx.query.get('limit') ?? 20);
      if (!platform) return refuse(400, '缺少平台');
      if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(limit) || limit < 1 || limit > 100) {
        return refuse(400, '分页参数无效');
      }
      return { json: historyPage(ctx.data, { platform, offset, limit }) };
    },
  },
];
