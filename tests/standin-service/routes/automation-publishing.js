'use strict';
// What refers to a script, deleting an unreferenced one, copying a script and
// public submissions. A submission stays "pending" until the control request
// POST /__standin/automation-review reviews it (automation-review.js).
//   data.automation.submissions = [{organizationId, scriptId, version,
//     sourceVersion, name, platform, description, createdAt, reviewState,
//     reviewNote, listed, publicScriptId}]
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { graphProblems } = require('./automation-graph-check');
const { tables } = require('../directory');
const { automation, now, newId, operator, visibleScript, scriptVersion, scriptView } = require('./automation-state');

const PAGE = 10;
const DESCRIPTION_LIMIT = 8000;

const submissions = (data) => {
  const state = automation(data);
  state.submissions ??= [];
  return state.submissions;
};

function submissionView(entry) {
  const { organizationId, publicScriptId, order, ...view } = entry;
  return view;
}

// The organisation's own script, or null.
function ownScript(ctx, principal, id) {
  const script = visibleScript(ctx, principal, id);
  return script && script.scope !== 'public' && script.organizationId === principal.organization.id ? script : null;
}

// Tasks in any state, the public version published from it and scripts copied from it.
function referencesOf(data, script) {
  const state = automation(data);
  const accounts = tables(data).accounts;
  const tasks = state.tasks
    .filter((task) => task.scriptId === script.id && !task.direct)
    .map((task) => ({
      kind: 'task',
      id: task.id,
      name: task.scriptName ?? scriptVersion(script, 0).name,
      version: task.scriptVersion,
      accountId: task.accountId,
      accountName: accounts.find((account) => account.id === task.accountId)?.displayName ?? '',
      state: task.state,
    }));
  const publications = submissions(data)
    .filter(
      (entry) =>
        entry.scriptId === script.id && entry.publicScriptId && state.scripts.some((candidate) => candidate.id === entry.publicScriptId),
    )
    .map((entry) => ({ kind: 'publication', id: entry.publicScriptId, name: entry.name, version: entry.sourceVersion }));
  const copies = state.scripts
    .filter((candidate) => candidate.id !== script.id && (candidate.sourceScriptId === script.id || candidate.originScriptId === script.id))
    .map((candidate) => {
      const latest = scriptVersion(candidate, 0);
      return { kind: 'script', id: candidate.id, name: latest.name, version: latest.version };
    });
  return [...tasks, ...publications, ...copies];
}

const newestFirst = (a, b) => (b.createdAt ?? '').localeCompare(a.createdAt ?? '') || b.order - a.order;

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/automation/scripts/:scriptId/references',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const script = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      return { json: { items: referencesOf(ctx.data, script) } };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/automation/scripts/:scriptId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const script = ownScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      if (referencesOf(ctx.data, script).length > 0) return refuse(409, '脚本仍被引用，无法删除');
      const state = automation(ctx.data);
      state.scripts = state.scripts.filter((entry) => entry !== script);
      return { status: 204 };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/scripts/:scriptId/copy',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const source = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!source) return refuse(404, '脚本不存在');
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const version = Number.isInteger(body.version) ? body.version : 0;
      if (!scriptVersion(source, version)) return refuse(404, '脚本版本不存在');
      const problems = graphProblems(body);
      if (problems.length) return refuse(422, problems[0]);
      const copy = {
        id: newId(),
        organizationId: principal.organization.id,
        scope: 'organization',
        description: '',
        sourceScriptId: source.id,
        sourceVersion: scriptVersion(source, version).version,
        versions: [{ version: 1, name: body.name, platform: body.platform, graph: body.graph, updatedAt: now() }],
      };
      automation(ctx.data).scripts.push(copy);
      return { status: 201, json: scriptView(copy) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/scripts/:scriptId/public',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const script = ownScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const description = typeof body.description === 'string' ? body.description.trim() : '';
      if (!description || description.length > DESCRIPTION_LIMIT) return refuse(422, '请填写 8000 字以内的用途与使用说明');
      if (body.acknowledged !== true) return refuse(422, '请确认发布声明');
      const latest = scriptVersion(script, 0);
      const own = submissions(ctx.data).filter((entry) => entry.scriptId === script.id);
      if (own.some((entry) => entry.reviewState === 'pending')) return refuse(409, '已有待审核的申请');
      if (own.some((entry) => entry.sourceVersion === latest.version && ['approved', 'disabled'].includes(entry.reviewState))) {
        return refuse(409, '此版本已审核，不能再次提交');
      }
      const entry = {
        organizationId: principal.organization.id,
        scriptId: script.id,
        version: latest.version,
        sourceVersion: latest.version,
        name: latest.name,
        platform: latest.platform,
        description,
        createdAt: now(),
        reviewState: 'pending',
        reviewNote: null,
        listed: false,
        publicScriptId: null,
        order: submissions(ctx.data).length,
      };
      submissions(ctx.data).push(entry);
      script.description = description;
      return { status: 201, json: submissionView(entry) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/public-submissions',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const offset = Number(ctx.query.get('offset') ?? '0');
      if (!Number.isInteger(offset) || offset < 0) return refuse(400, '分页参数无效');
      const source = ctx.query.get('sourceScriptId') ?? '';
      const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
      const wanted = ctx.query.get('state') ?? '';
      const matching = submissions(ctx.data)
        .filter((entry) => entry.organizationId === principal.organization.id)
        .filter((entry) => !source || entry.scriptId === source)
        .filter((entry) => !wanted || wanted === 'all' || entry.reviewState === wanted)
        .filter(
          (entry) => !search || [entry.name, entry.description, entry.reviewNote ?? ''].some((text) => text.toLowerCase().includes(search)),
        )
        .sort(newestFirst);
      const items = matching.slice(offset, offset + PAGE).map(submissionView);
      return { json: { items, hasMore: offset + PAGE < matching.length } };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/public-submissions/:scriptId/:version/withdraw',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const entry = submissions(ctx.data).find(
        (candidate) =>
          candidate.organizationId === principal.organization.id &&
          candidate.scriptId === ctx.params.scriptId &&
          String(candidate.sourceVersion) === ctx.params.version &&
          candidate.reviewState === 'pending',
      );
      if (!entry) return refuse(409, '只有待审核的申请可以撤回');
      entry.reviewState = 'withdrawn';
      return { json: submissionView(entry) };
    },
  },
];

module.exports.submissions = submissions;
module.exports.submissionView = submissionView;
