'use strict';
// Account tasks after creation: changes of their fields and state, and the
// due list of scheduled local tasks the desktop runs. A due occurrence is
// named by a "scheduledRequestId" made from the task and its time, so every
// listing of the same occurrence names the same id; it stays due until the
// run made under that id is completed, failed or cancelled.
const crypto = require('node:crypto');
const { authenticate, refuse } = require('./bearer');
const { jsonObject } = require('./body');
const { now: serviceNow } = require('../directory');
const { automation, isObject, operator, operableAccount, visibleScript, scriptVersion } = require('./automation-state');

const TASK_STATES = ['enabled', 'paused', 'archived'];
const FINAL_RUN_STATES = new Set(['completed', 'failed', 'cancelled']);

const taskAnswer = ({ organizationId, direct, ...answer }) => answer;

function ownTask(ctx, principal, id) {
  return (
    automation(ctx.data).tasks.find((task) => task.id === id && !task.direct && task.organizationId === principal.organization.id) ?? null
  );
}

// The occurrence's id: a UUID-shaped digest of the task id and its scheduled time.
function occurrenceId(task) {
  const hex = crypto.createHash('sha256').update(`${task.id}\n${task.scheduledAt}`).digest('hex');
  return [hex.slice(0, 8), hex.slice(8, 12), `4${hex.slice(13, 16)}`, `8${hex.slice(17, 20)}`, hex.slice(20, 32)].join('-');
}

// The fields of a PATCH as they will be stored, or {refused}.
function changes(ctx, principal, task, body) {
  const next = {};
  if (body.state !== undefined) {
    if (!TASK_STATES.includes(body.state)) return { refused: refuse(400, '任务状态无效') };
    next.state = body.state;
  }
  if (body.executionTarget !== undefined) {
    if (body.executionTarget !== 'local' && body.executionTarget !== 'cloud') return { refused: refuse(400, '执行位置无效') };
    next.executionTarget = body.executionTarget;
  }
  if (body.scheduledAt !== undefined) {
    if (body.scheduledAt !== null && (typeof body.scheduledAt !== 'string' || Number.isNaN(Date.parse(body.scheduledAt)))) {
      return { refused: refuse(400, '计划执行时间无效') };
    }
    next.scheduledAt = body.scheduledAt;
  }
  if (body.inputs !== undefined) {
    if (!isObject(body.inputs)) return { refused: refuse(400, '任务参数无效') };
    next.inputs = body.inputs;
  }
  if (body.versionPolicy !== undefined || body.scriptVersion !== undefined) {
    const policy = body.versionPolicy ?? task.versionPolicy;
    if (policy !== 'latest' && policy !== 'fixed') return { refused: refuse(400, '版本策略无效') };
    const script = visibleScript(ctx, principal, task.scriptId);
    const version = script && scriptVersion(script, policy === 'latest' ? 0 : Number(body.scriptVersion ?? task.scriptVersion));
    if (!version) return { refused: refuse(404, '脚本版本不存在') };
    Object.assign(next, {
      versionPolicy: policy,
      scriptVersion: version.version,
      displayVersion: version.version,
      scriptName: version.name,
    });
  }
  return { next };
}

module.exports = [
  {
    method: 'GET',
    path: '/api/v1/automation/tasks/due',
    handle(ctx) {
      const { principal, refused } = authenticate(ctx);
      if (refused) return refused;
      const { runs } = automation(ctx.data);
      const at = serviceNow(ctx.data);
      const items = automation(ctx.data)
        .tasks.filter(
          (task) =>
            task.organizationId === principal.organization.id &&
            !task.direct &&
            task.state === 'enabled' &&
            task.executionTarget === 'local' &&
            typeof task.scheduledAt === 'string' &&
            Date.parse(task.scheduledAt) <= at &&
            !operableAccount(ctx, principal, task.accountId).refused,
        )
        .map((task) => ({ ...taskAnswer(task), scheduledRequestId: occurrenceId(task) }))
        .filter((task) => !runs.some((run) => !run.direct && run.requestId === task.scheduledRequestId && FINAL_RUN_STATES.has(run.state)));
      return { json: { items } };
    },
  },
  {
    method: 'PATCH',
    path: '/api/v1/automation/tasks/:taskId',
    handle(ctx) {
      const { principal, refused } = operator(ctx);
      if (refused) return refused;
      const { body, refused: malformed } = jsonObject(ctx);
      if (malformed) return malformed;
      const task = ownTask(ctx, principal, ctx.params.taskId);
      if (!task) return refuse(404, '任务不存在');
      const { refused: noAccount } = operableAccount(ctx, principal, task.accountId);
      if (noAccount) return noAccount;
      const { next, refused: invalid } = changes(ctx, principal, task, body);
      if (invalid) return invalid;
      Object.assign(task, next);
      return { json: taskAnswer(task) };
    },
  },
];
