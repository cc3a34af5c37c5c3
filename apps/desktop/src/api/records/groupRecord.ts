// An account group as the service's tree holds it, read into complete groups.
import { id, listOf, number, record, text, textOrNull, z } from '../read';

export interface Group {
  id: string;
  name: string;
  parentGroupId: string | null;
  sortOrder: number;
  children: Group[];
  directAccountCount: number;
  totalAccountCount: number;
}

/** A group's change: a new name, or a new place (its parent, null at the top, and its position there). */
export type GroupChange = { name: string } | { parentGroupId: string | null; sortOrder: number };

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
