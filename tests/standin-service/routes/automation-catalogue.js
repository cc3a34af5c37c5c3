'use strict';
// The node catalogue, the graph description and the graph check that every
// script save runs again. The catalogue is the same for every organisation.
const { authenticate } = require('./bearer');
const { jsonObject } = require('./body');
const { graphProblems } = require('./automation-graph-check');
const { NODE_TYPES } = require('./automation-node-types');

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/automation/node-types',
    handle(ctx) {
      const { refused } = authenticate(ctx);
      return refused ?? { json: { items: NODE_TYPES } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/schema',
    handle(ctx) {
      const { refused } = authenticate(ctx);
      if (refused) return refused;
      return {
        json: {
          schemaVersion: 1,
          limits: { nodes: [1, 200], nodeIdLength: [1, 80], inputs: 50, nameLength: [1, 120], platformLength: [1, 80] },
          exits: ['success', 'true', 'false', 'body', 'done'],
          nodeTypes: NODE_TYPES.map((entry) => ({ type: entry.type, version: entry.version, edges: entry.edges })),
        },
      };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/scripts/validate',
    handle(ctx) {
      const { refused } = authenticate(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const errors = graphProblems(body);
      return { json: { valid: errors.length === 0, errors } };
    },
  },
];
