// The group tree as the service answers it, read into complete groups.
import { id, listOf, number, record, text, textOrNull, z } from '../api/read';
import type { Group } from './groupTree';

const groupSchema: z.ZodType<Group> = z.lazy(() =>
  record({
    id: id(),
    name: text(),
    parentGroupId: textOrNull(),
    sortOrder: number(),
    children: listOf(groupSchema),
    directAccountCount: number(),
    totalAccountCount: number(),
  }),
) as z.ZodType<Group>;

/** The groups of a {"items": [...]} answer. */
export const readGroupTree = (answer: unknown): Group[] =>
  record({ items: listOf(groupSchema) })
    .catch({ items: [] })
    .parse(answer).items;
