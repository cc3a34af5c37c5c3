'use strict';
// Scripts and their versions: the organisation's own and public ones are
// listed together; every save is checked against the graph limits (422) and
// every PUT makes a new version.
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { graphProblems } = require('./automation-graph-check');
const { automation, now, newId, operator, visibleScript, scriptVersion, scriptView } = require('./automation-state');

function invalid(body) {
  const problems = graphProblems(body);
  return problems.length ? refuse(422, problems[0]) : null;
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/automation/scripts',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const items = automation(ctx.data)
        .scripts.filter((script) => script.scope === 'public' || script.organizationId === principal.organization.id)
        .map((script) => scriptView(script));
      return { json: { items } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/scripts',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const state = automation(ctx.data);
      if (typeof body.requestId === 'string') {
        const earlier = state.scripts.find(
          (script) => script.requestId === body.requestId && script.organizationId === principal.organization.id,
        );
        if (earlier) return { json: scriptView(earlier) };
      }
      const problem = invalid(body);
      if (problem) return problem;
      const script = {
        id: newId(),
        organizationId: principal.organization.id,
        scope: 'organization',
        description: typeof body.description === 'string' ? body.description : '',
        requestId: typeof body.requestId === 'string' ? body.requestId : undefined,
        versions: [{ version: 1, name: body.name, platform: body.platform, graph: body.graph, updatedAt: now() }],
      };
      state.scripts.push(script);
      return { status: 201, json: scriptView(script) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/scripts/:scriptId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const script = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      const version = scriptVersion(script, Number(ctx.query.get('version') ?? 0));
      return version ? { json: scriptView(script, version) } : refuse(404, '脚本版本不存在');
    },
  },
  {
    method: 'PUT',
    path: '/api/v1/automation/scripts/:scriptId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const script = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!script || script.organizationId !== principal.organization.id) return refuse(404, '脚本不存在');
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const latest = scriptVersion(script, 0);
      const next = { name: body.name ?? latest.name, platform: latest.platform, graph: body.graph };
      const problem = invalid(next);
      if (problem) return problem;
      script.versions.push({ ...next, version: latest.version + 1, updatedAt: now() });
      return { json: scriptView(script) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/scripts/:scriptId/versions',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const script = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      const items = [...script.versions].reverse().map((entry) => ({ version: entry.version, sourceVersion: null }));
      return { json: { items } };
    },
  },
];
