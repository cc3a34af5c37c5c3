'use strict';
// The service's endpoints, one module per area. Each module exports an array
// of routes: { method, path, handle(ctx) } where `path` may hold ":name"
// pieces (given in ctx.params) and `handle` returns an answer (see
// ../answers.js) or a promise of one. ctx: { method, path, params, query
// (URLSearchParams), headers, body (Buffer), json() (the body parsed), secure
// (true when it came over HTTPS), data
// (the state shared by all routes, emptied by a reset) }.
//
// Answers queued by a test for a method and path win over these routes.
module.exports = [
  ...require('./auth'),
  ...require('./registration'),
  ...require('./organizations'),
  ...require('./invitations'),
  ...require('./accounts'),
  ...require('./groups'),
  ...require('./platform-catalog'),
  ...require('./network-profiles'),
  ...require('./exit-lookup'),
  ...require('./user-data'),
  ...require('./leases'),
  ...require('./desktop-updates'),
  ...require('./browser-extensions'),
  ...require('./desktop-releases'),
  ...require('./content-media'),
  ...require('./content-media-upload'),
  ...require('./contents'),
  ...require('./platform-connections'),
  ...require('./publications'),
  ...require('./ai-generations'),
  ...require('./ai-operations'),
  ...require('./members'),
  ...require('./audit'),
  ...require('./collected'),
  ...require('./automation-catalogue'),
  ...require('./automation-scripts'),
  ...require('./automation-tasks'),
  ...require('./automation-runs'),
  ...require('./automation-artifacts'),
  ...require('./automation-publishing'),
  ...require('./automation-recordings'),
  ...require('./remote-sessions'),
  ...require('./demo-sites'),
];
