// The service's records as the workbench keeps them: a record read again
// equal to the one kept stays the kept object, so what did not change keeps
// its identity and the views draw only what did.

/** The service's records as read: small plain values, equal when their JSON is. */
export const sameRecord = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

/**
 * `fresh` with each record equal to the kept one of its id replaced by the
 * kept one; `kept` itself when every record and their order are as they were.
 */
export function keepUnchanged<T extends { id: string }>(kept: readonly T[], fresh: readonly T[]): readonly T[] {
  const byId = new Map(kept.map((record) => [record.id, record]));
  let changed = kept.length !== fresh.length;
  const merged = fresh.map((record, index) => {
    const before = byId.get(record.id);
    const same = before !== undefined && sameRecord(before, record);
    if (!same || kept[index] !== before) changed = true;
    return same ? before : record;
  });
  return changed ? merged : kept;
}
