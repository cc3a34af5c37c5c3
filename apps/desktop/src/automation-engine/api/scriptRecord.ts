// Scripts and their graphs as the service answers them, read into complete
// values: a graph's nodes always have a type, a version, a config and exits.
import { anyObject, boolean, listOf, number, numberOrNull, optionalText, record, text, textOrNull, z } from '../../api/read';
import type { AutomationGraph } from '../graph';
import type { AutomationScript } from './records';

const nodeSchema = record({
  id: z.string(),
  type: text(),
  version: number(1),
  config: anyObject(),
  next: z
    .record(z.string(), z.unknown())
    .catch({})
    .transform((exits) =>
      Object.fromEntries(Object.entries(exits).filter((entry): entry is [string, string] => typeof entry[1] === 'string')),
    ),
});

const inputSchema = record({
  key: z.string(),
  label: text(),
  type: z.enum(['string', 'number', 'boolean', 'asset']).catch('string'),
  required: boolean(false),
  description: optionalText(),
});

const positionSchema = z.object({ x: z.number().finite(), y: z.number().finite() });

/** A graph read from the service; absent when the answer holds none. */
export const graphSchema = record({
  schemaVersion: number(1),
  entry: text(),
  inputs: listOf(inputSchema).optional(),
  nodes: listOf(nodeSchema),
  layout: z
    .record(z.string(), z.unknown())
    .optional()
    .catch(undefined)
    .transform((layout) =>
      layout === undefined
        ? undefined
        : Object.fromEntries(
            Object.entries(layout).flatMap(([id, position]) => {
              const read = positionSchema.safeParse(position);
              return read.success ? [[id, read.data]] : [];
            }),
          ),
    ),
});

export const scriptSchema = record({
  id: z.string(),
  name: text(),
  platform: text(),
  description: optionalText(),
  publisher: optionalText(),
  scope: optionalText(),
  version: number(1),
  sourceVersion: numberOrNull(),
  updatedAt: optionalText(),
  graph: graphSchema.optional().catch(undefined),
  sourceScriptId: textOrNull(),
  originScriptId: textOrNull(),
  originVersion: numberOrNull(),
  isPublicPublished: z.boolean().optional().catch(undefined),
});

export const readGraph = (value: unknown): AutomationGraph | undefined =>
  graphSchema.optional().catch(undefined).parse(value) as AutomationGraph | undefined;

export const readScript = (answer: unknown): AutomationScript => {
  const read = scriptSchema.safeParse(answer);
  if (!read.success) throw new Error('服务返回的脚本无法识别');
  return read.data as AutomationScript;
};

export const readScriptList = (answer: unknown) =>
  record({ items: listOf(scriptSchema) })
    .catch({ items: [] })
    .parse(answer) as { items: AutomationScript[] } & Record<string, unknown>;
