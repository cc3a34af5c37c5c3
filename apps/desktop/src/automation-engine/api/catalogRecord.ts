// The node catalogue, the script references and versions, and a validation,
// as the service answers them.
import { anyObject, boolean, id, number, numberOrNull, optionalText, readWith, record, texts, z } from '../../api/read';
import type { NodeTypeDefinition } from '../graph/graphTypes';
import { pageOf } from './pageRecord';

const nodeTypeSchema = record({
  type: z.string(),
  version: number(1),
  label: optionalText(),
  configSchema: record({
    properties: z
      .record(z.string(), z.unknown())
      .catch({})
      .transform((properties) =>
        Object.fromEntries(Object.entries(properties).filter(([, value]) => typeof value === 'object' && value !== null)),
      ),
    required: texts().optional(),
  }).catch({ properties: {} }),
  defaultConfig: anyObject(),
  edges: texts(),
  effect: optionalText(),
});

const referenceSchema = record({
  kind: z.string(),
  id: id(),
  name: z.string().catch(''),
  version: number(0).optional(),
  accountId: optionalText(),
  accountName: optionalText(),
  state: optionalText(),
});

const versionSchema = record({ version: z.number().finite(), sourceVersion: numberOrNull() });

const readNodeTypeList = pageOf(nodeTypeSchema);
export const readNodeTypes = (answer: unknown) => readNodeTypeList(answer) as { items: NodeTypeDefinition[] };
export const readReferences = pageOf(referenceSchema);
export const readVersions = pageOf(versionSchema);

/** A validation's verdict with every member the service sent (the agent hands them on). */
export const readValidation = (answer: unknown) => readWith(record({ valid: boolean(false) }), answer, '校验结果');
