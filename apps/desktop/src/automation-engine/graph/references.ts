// References in node configs: a text beginning with "$" names a run input
// ("$input.<key>...") or a member of an earlier node's output
// ("$<nodeId>.<member>..."). They are resolved just before a node runs.
import type { RunInputs } from './graphTypes';

/** What references read: the run's inputs and the recorded outputs by node id. */
export interface ReferenceScope {
  inputs: RunInputs;
  outputs: Record<string, unknown>;
}

const CANONICAL_INDEX = /^(0|[1-9][0-9]*)$/;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** One step down: an own member of an object, or a canonical index of a list. */
function member(value: unknown, segment: string): unknown {
  if (Array.isArray(value)) {
    if (!CANONICAL_INDEX.test(segment)) return undefined;
    const index = Number(segment);
    return index < value.length ? value[index] : undefined;
  }
  if (isPlainObject(value) && Object.hasOwn(value, segment)) return value[segment];
  return undefined;
}

function walk(start: unknown, segments: string[]): unknown {
  let value = start;
  for (const segment of segments) {
    value = member(value, segment);
    if (value === undefined) return undefined;
  }
  return value;
}

export function isReference(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('$');
}

/**
 * The value a reference names, or undefined when it does not resolve: fewer
 * than two segments, an empty segment, a missing own member or a list segment
 * that is not a canonical index.
 */
export function resolveReference(reference: string, scope: ReferenceScope): unknown {
  const segments = reference.slice(1).split('.');
  if (segments.length < 2 || segments.some((segment) => segment === '')) return undefined;
  if (segments[0] === 'input') return walk(scope.inputs, segments.slice(1));
  return walk(scope.outputs, segments);
}

/**
 * A config value with every reference in it resolved, member by member. An
 * unresolved reference drops its object member and becomes null in a list;
 * at the top the result is undefined.
 */
export function resolveValue(value: unknown, scope: ReferenceScope): unknown {
  if (isReference(value)) return resolveReference(value, scope);
  if (Array.isArray(value)) return value.map((item) => resolveValue(item, scope) ?? null);
  if (isPlainObject(value)) {
    const resolved: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      const next = resolveValue(item, scope);
      // defineProperty: a member named "__proto__" stays a plain member.
      if (next !== undefined) Object.defineProperty(resolved, key, { value: next, enumerable: true, writable: true, configurable: true });
    }
    return resolved;
  }
  return value;
}

/** A node's config resolved for sending; the "code" of a page script stays as written. */
export function resolveNodeConfig(type: string, config: Record<string, unknown>, scope: ReferenceScope): Record<string, unknown> {
  const resolved = resolveValue(config, scope) as Record<string, unknown>;
  if (type === 'browser.javascript' && Object.hasOwn(config, 'code')) resolved.code = config.code;
  return resolved;
}
