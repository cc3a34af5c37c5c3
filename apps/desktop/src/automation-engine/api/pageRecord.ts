// The envelope of an automation list: its items read by `item`, with the
// paging members the service sends (a cursor, or "hasMore" and "nextOffset").
import { boolean, listOf, number, record, textOrNull, z } from '../../api/read';
import type { ItemsPage } from './records';

export function pageOf<T extends z.ZodType>(item: T) {
  const schema = record({
    items: listOf(item),
    nextCursor: textOrNull().optional(),
    hasMore: boolean(false).optional(),
    nextOffset: number(0).optional(),
  }).catch({ items: [] });
  return (answer: unknown) => schema.parse(answer) as ItemsPage<z.output<T>>;
}
