// The service's records as the workbench keeps them: a record read again
// equal to the one kept stays the kept object, so what did not change keeps
// its identity and the views draw only what did.

/** How many fields of a record its JSON holds: those with a value. */
const fieldCount = (record: Record<string, unknown>) => Object.keys(record).filter((field) => record[field] !== undefined).length;

/** The service's records as read, plain JSON values: equal when their JSON is, whatever the fields' order. */
export function sameRecord(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) return false;
  const [left, right] = [a as Record<string, unknown>, b as Record<string, unknown>];
  // A field's value equals the other's (missing there, it is undefined: equal only to a field without a value).
  for (const field of Object.keys(left)) if (!sameRecord(left[field], right[field])) return false;
  return fieldCount(left) === fieldCount(right);
}

/** `fresh` with each record equal to the kept one of its id replaced by the kept one. */
export function keepEqual<T extends { id: string }>(kept: ReadonlyMap<string, T>, fresh: readonly T[]): T[] {
  return fresh.map((record) => {
    const before = kept.get(record.id);
    return before !== undefined && sameRecord(before, record) ? before : record;
  });
}

/** `previous` when `next` holds the same objects in the same order, else `next`. */
export function unlessSame<T>(previous: readonly T[], next: readonly T[]): readonly T[] {
  return next.length === previous.length && next.every((record, index) => record === previous[index]) ? previous : next;
}
