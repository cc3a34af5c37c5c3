// Whether two JSON values are alike: what comparing their JSON texts would
// tell (members whose value is undefined are left out of a text), apart from
// the order of an object's members, without writing either text. A part both
// values share is alike at once, so comparing two versions of a large
// document that share what did not change costs what changed.
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, index) => sameJson(item, b[index]));
  }
  const one = a as Record<string, unknown>;
  const other = b as Record<string, unknown>;
  const keys = Object.keys(one).filter((key) => one[key] !== undefined);
  const otherCount = Object.keys(other).filter((key) => other[key] !== undefined).length;
  return keys.length === otherCount && keys.every((key) => Object.hasOwn(other, key) && sameJson(one[key], other[key]));
}
