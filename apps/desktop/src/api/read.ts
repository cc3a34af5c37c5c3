// Reading the service's answers into complete values. The service is outside
// this program: a record may lack a field, hold null or a value of another
// type. Each record is read once, where it enters the program, with the
// defaults its page relies on, so no page meets a missing field. A list keeps
// the items that are records with an id and drops the rest.
import { z } from 'zod';

export { z };

/** Text; `fallback` when missing or not text. */
export const text = (fallback = '') => z.string().catch(fallback);
/** Text or null; null when missing or not text. */
export const textOrNull = () => z.string().nullable().catch(null);
/** Text or absent. */
export const optionalText = () => z.string().optional().catch(undefined);
/** A finite number; `fallback` otherwise. */
export const number = (fallback = 0) => z.number().finite().catch(fallback);
export const numberOrNull = () => z.number().finite().nullable().catch(null);
export const boolean = (fallback = false) => z.boolean().catch(fallback);
/** A plain object of any members; `{}` otherwise. */
export const anyObject = () => z.record(z.string(), z.unknown()).catch({});
/** The record's identity: text, required (a record without one is dropped from its list). */
export const id = () => z.string();
/** One of `values`, else `fallback`. */
export const oneOf = <const T extends readonly [string, ...string[]]>(values: T, fallback: T[number]) => z.enum(values).catch(fallback);
/** A list of texts; other members dropped; `[]` when not a list. */
export const texts = () =>
  z
    .array(z.unknown())
    .catch([])
    .transform((values) => values.filter((value): value is string => typeof value === 'string'));

/** A list whose members are read by `item`; members it refuses are dropped; `[]` when not a list. */
export function listOf<T extends z.ZodType>(item: T) {
  return z
    .array(z.unknown())
    .catch([])
    .transform((values) =>
      values.flatMap((value) => {
        const read = item.safeParse(value);
        return read.success ? [read.data as z.output<T>] : [];
      }),
    );
}

/** A record keeping every member the service sent, with `shape` read as given. */
export const record = <S extends z.ZodRawShape>(shape: S) => z.looseObject(shape);

/** Reads `value` with `schema`; a value that cannot be read at all fails with `what`. */
export function readWith<T extends z.ZodType>(schema: T, value: unknown, what: string): z.output<T> {
  const read = schema.safeParse(value);
  if (!read.success) throw new Error(`服务返回的${what}无法识别`);
  return read.data;
}

/** The {"items": [...]} envelope of a list answer with its items read by `item`. */
export const itemsOf = <T extends z.ZodType>(item: T) => record({ items: listOf(item) }).catch({ items: [] });

/** A detail answer asked for by `id`: the answer's members over that id (an answer without one keeps it). */
export const withId = (id: string, answer: unknown): Record<string, unknown> =>
  typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? { id, ...answer } : { id };
