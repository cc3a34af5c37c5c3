'use strict';
// The check of a script body ({name, platform, graph}) against the limits of a
// graph: run by the validate endpoint and again on every save.
const { KNOWN_TYPES } = require('./automation-node-types');

// A letter of any script or "_" first, then letters (with their combining
// marks), decimal digits, "_" or "-".
const INPUT_KEY = /^[\p{L}_][\p{L}\p{M}\p{Nd}_-]*$/u;
const INPUT_TYPES = new Set(['string', 'number', 'boolean', 'asset']);

const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);
const length = (value) => (typeof value === 'string' ? [...value].length : -1);

// The problems of a script body ({name, platform, graph}), empty when it is valid.
function graphProblems(body) {
  const problems = [];
  const nameLength = length(body.name);
  if (nameLength < 1 || nameLength > 120) problems.push('脚本名称需为 1 到 120 个字符');
  const platformLength = length(body.platform);
  if (platformLength < 1 || platformLength > 80) problems.push('平台名称需为 1 到 80 个字符');
  const graph = body.graph;
  if (!isObject(graph) || graph.schemaVersion !== 1 || !Array.isArray(graph.nodes)) {
    problems.push('节点图格式错误');
    return problems;
  }
  if (graph.nodes.length < 1 || graph.nodes.length > 200) problems.push('节点数量需为 1 到 200 个');
  const ids = new Set();
  for (const node of graph.nodes) {
    if (!isObject(node) || length(node.id) < 1 || length(node.id) > 80) {
      problems.push('节点 ID 需为 1 到 80 个字符');
      continue;
    }
    if (ids.has(node.id)) problems.push(`节点 ${node.id} 重复`);
    ids.add(node.id);
    if (!KNOWN_TYPES.has(node.type)) problems.push(`节点 ${node.id} 的类型未知`);
    if (!Number.isInteger(node.version) || node.version < 1) problems.push(`节点 ${node.id} 的版本无效`);
    if (!isObject(node.config) || !isObject(node.next)) problems.push(`节点 ${node.id} 格式错误`);
  }
  for (const node of graph.nodes) {
    if (!isObject(node) || !isObject(node.next)) continue;
    for (const [exit, target] of Object.entries(node.next)) {
      if (target !== '' && !ids.has(target)) problems.push(`节点 ${node.id} 的 ${exit} 出口指向不存在的节点`);
    }
  }
  if (!ids.has(graph.entry)) problems.push('入口节点不存在');
  const inputs = graph.inputs ?? [];
  if (!Array.isArray(inputs) || inputs.length > 50) problems.push('参数定义最多 50 个');
  else {
    for (const input of inputs) {
      if (!isObject(input) || !INPUT_KEY.test(input.key ?? '') || !INPUT_TYPES.has(input.type)) problems.push('参数定义无效');
    }
  }
  return problems;
}

module.exports = { graphProblems };
