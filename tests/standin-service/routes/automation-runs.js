'use strict';
// Tasks and runs. Direct runs and task runs are idempotent by "requestId";
// every state write names the run's current "stateVersion" as
// "expectedVersion" and makes a legal move, else 409; a run is bound to the
// first lease it is written with.
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const {
  automation,
  screenshots,
  now,
  newId,
  isObject,
  operator,
  operableAccount,
  visibleScript,
  scriptVersion,
  findRun,
  runView,
  leaseRefusal,
  cursorPage,
} = require('./automation-state');

const TERMINAL = new Set(['completed', 'failed', 'cancelled']);
const MOVES = {
  pending: ['acquiring'],
  acquiring: ['preparing'],
  preparing: ['running'],
  running: ['stopping', 'paused_for_human'],
  paused_for_human: ['running', 'stopping'],
  stopping: ['committing'],
  committing: ['completed'],
  recovering: ['stopping'],
};

const legalMove = (from, to) => (to === 'failed' ? !TERMINAL.has(from) : (MOVES[from] ?? []).includes(to));

function newRun(ctx, principal, task, account, script, version, requestId, direct) {
  const run = {
    id: newId(),
    organizationId: principal.organization.id,
    taskId: task.id,
    accountId: account.id,
    accountName: account.displayName,
    scriptId: script.id,
    scriptName: version.name,
    scriptVersion: version.version,
    displayVersion: version.version,
    state: 'pending',
    stateVersion: 1,
    businessOutcome: 'unknown',
    commitOutcome: 'pending',
    executionTarget: task.executionTarget,
    graph: version.graph,
    inputs: task.inputs,
    createdAt: now(),
    failureScreenshotId: null,
    requestId,
    direct,
    boundLease: null,
  };
  automation(ctx.data).runs.unshift(run);
  return run;
}

function taskView(task) {
  const { organizationId, direct, ...view } = task;
  return view;
}

function findTask(ctx, principal, id) {
  return automation(ctx.data).tasks.find((task) => task.id === id && task.organizationId === principal.organization.id) ?? null;
}

// PATCH with "directRequestId": the claim ("acquiring") or abandonment ("failed") of a direct run.
function directMove(run, body) {
  if (!run.direct || run.requestId !== body.directRequestId) return refuse(409, '执行请求不匹配');
  if (body.state !== 'acquiring' && body.state !== 'failed') return refuse(400, '状态无效');
  // The claim moves a pending run; the same request may abandon the run it
  // claimed (or one still pending) before any session was set up.
  const from = body.state === 'acquiring' ? ['pending'] : ['pending', 'acquiring'];
  if (body.expectedVersion !== run.stateVersion || !from.includes(run.state) || run.boundLease !== null) {
    return refuse(409, '执行实例已被其他请求处理');
  }
  run.state = body.state;
  if (body.state === 'failed') Object.assign(run, { businessOutcome: 'failed', commitOutcome: 'failed' });
  run.stateVersion += 1;
  return { json: runView(run) };
}

function stateMove(run, body) {
  if (body.expectedVersion !== run.stateVersion) return refuse(409, '执行状态已变化');
  if (!legalMove(run.state, body.state)) return refuse(409, `执行状态不能从 ${run.state} 变为 ${body.state}`);
  const leaseProblem = leaseRefusal(run, body.lease);
  if (leaseProblem) return leaseProblem;
  run.state = body.state;
  if (typeof body.businessOutcome === 'string') run.businessOutcome = body.businessOutcome;
  if (typeof body.commitOutcome === 'string') run.commitOutcome = body.commitOutcome;
  run.stateVersion += 1;
  return { json: runView(run) };
}

module.exports = [
  {
    method: 'POST',
    path: '/api/v1/automation/scripts/:scriptId/runs',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      if (typeof body.requestId !== 'string' || !body.requestId) return refuse(400, '缺少请求 ID');
      const script = visibleScript(ctx, principal, ctx.params.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      const { account, refused: noAccount } = operableAccount(ctx, principal, body.accountId);
      if (noAccount) return noAccount;
      const inputs = isObject(body.inputs) ? body.inputs : {};
      const requestKey = JSON.stringify([script.id, account.id, body.scriptVersion, inputs]);
      const earlier = automation(ctx.data).runs.find(
        (run) => run.direct && run.requestId === body.requestId && run.organizationId === principal.organization.id,
      );
      if (earlier) return earlier.requestKey === requestKey ? { json: runView(earlier) } : refuse(409, '请求 ID 已用于其他执行');
      const version = scriptVersion(script, Number(body.scriptVersion));
      if (!version) return refuse(404, '脚本版本不存在');
      const task = {
        id: newId(),
        organizationId: principal.organization.id,
        accountId: account.id,
        scriptId: script.id,
        scriptName: version.name,
        scriptVersion: version.version,
        displayVersion: version.version,
        versionPolicy: 'fixed',
        inputs,
        scheduledAt: null,
        executionTarget: 'local',
        state: 'enabled',
        direct: true,
      };
      automation(ctx.data).tasks.push(task);
      const run = newRun(ctx, principal, task, account, script, version, body.requestId, true);
      run.requestKey = requestKey;
      return { status: 201, json: runView(run) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/scripts/:scriptId/runs',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      return cursorPage(
        automation(ctx.data).runs.filter((run) => run.organizationId === principal.organization.id && run.scriptId === ctx.params.scriptId),
        ctx.query,
      );
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/tasks',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const { account, refused: noAccount } = operableAccount(ctx, principal, body.accountId);
      if (noAccount) return noAccount;
      const script = visibleScript(ctx, principal, body.scriptId);
      if (!script) return refuse(404, '脚本不存在');
      const version = scriptVersion(script, Number(body.scriptVersion ?? 0));
      if (!version) return refuse(404, '脚本版本不存在');
      const task = {
        id: newId(),
        organizationId: principal.organization.id,
        accountId: account.id,
        scriptId: script.id,
        scriptName: version.name,
        scriptVersion: version.version,
        displayVersion: version.version,
        versionPolicy: body.versionPolicy === 'latest' ? 'latest' : 'fixed',
        inputs: isObject(body.inputs) ? body.inputs : {},
        scheduledAt: body.scheduledAt ?? null,
        executionTarget: body.executionTarget === 'cloud' ? 'cloud' : 'local',
        state: 'enabled',
        direct: false,
      };
      automation(ctx.data).tasks.push(task);
      return { status: 201, json: taskView(task) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/tasks',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const accountId = ctx.query.get('accountId');
      const items = automation(ctx.data)
        .tasks.filter(
          (task) => task.organizationId === principal.organization.id && !task.direct && (!accountId || task.accountId === accountId),
        )
        .map(taskView);
      return { json: { items } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/tasks/:taskId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const task = findTask(ctx, principal, ctx.params.taskId);
      return task ? { json: taskView(task) } : refuse(404, '任务不存在');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/automation/tasks/:taskId/runs',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      if (typeof body.requestId !== 'string' || !body.requestId) return refuse(400, '缺少请求 ID');
      const task = findTask(ctx, principal, ctx.params.taskId);
      if (!task) return refuse(404, '任务不存在');
      const earlier = automation(ctx.data).runs.find(
        (run) => !run.direct && run.requestId === body.requestId && run.organizationId === principal.organization.id,
      );
      if (earlier) return earlier.taskId === task.id ? { json: runView(earlier) } : refuse(409, '请求 ID 已用于其他执行');
      const { account, refused: noAccount } = operableAccount(ctx, principal, task.accountId);
      if (noAccount) return noAccount;
      const script = visibleScript(ctx, principal, task.scriptId);
      const version = script && scriptVersion(script, task.versionPolicy === 'latest' ? 0 : task.scriptVersion);
      if (!version) return refuse(404, '脚本版本不存在');
      return { status: 201, json: runView(newRun(ctx, principal, task, account, script, version, body.requestId, false)) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/tasks/:taskId/runs',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      // A task's history is one answer, unpaged.
      const runs = automation(ctx.data).runs.filter(
        (run) => run.organizationId === principal.organization.id && run.taskId === ctx.params.taskId,
      );
      return { json: { items: runs.map(runView) } };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/runs',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const accountId = ctx.query.get('accountId');
      const scriptId = ctx.query.get('scriptId');
      return cursorPage(
        automation(ctx.data).runs.filter(
          (run) =>
            run.organizationId === principal.organization.id &&
            (!accountId || run.accountId === accountId) &&
            (!scriptId || run.scriptId === scriptId),
        ),
        ctx.query,
      );
    },
  },
  {
    method: 'GET',
    path: '/api/v1/automation/runs/:runId',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const run = findRun(ctx, principal, ctx.params.runId);
      return run ? { json: runView(run) } : refuse(404, '执行实例不存在');
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/automation/runs/:runId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const run = findRun(ctx, principal, ctx.params.runId);
      if (!run) return refuse(404, '执行实例不存在');
      return body.directRequestId !== undefined ? directMove(run, body) : stateMove(run, body);
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/automation/runs/:runId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const run = findRun(ctx, principal, ctx.params.runId);
      if (!run) return refuse(404, '执行实例不存在');
      if (!TERMINAL.has(run.state)) return refuse(409, '执行中的实例不能删除');
      const state = automation(ctx.data);
      state.runs = state.runs.filter((entry) => entry !== run);
      delete state.nodes[run.id];
      screenshots(ctx.data).delete(run.id);
      return { status: 204 };
    },
  },
];
