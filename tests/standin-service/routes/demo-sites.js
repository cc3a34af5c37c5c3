'use strict';
// The start pages of the demo's platforms (../demo-sites.js).
const { refuse } = require('./bearer');
const { sitePage } = require('../demo-sites');

module.exports = [
  {
    method: 'GET',
    path: '/demo-sites/:key',
    handle(ctx) {
      const html = sitePage(ctx.params.key);
      if (html === null) return refuse(404, '没有这个演示站点');
      return { status: 200, body: html, headers: { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' } };
    },
  },
];
