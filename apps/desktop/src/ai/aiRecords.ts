// The records of AI generation as the service sends and takes them.
import { anyObject, id, listOf, number, optionalText, readWith, record, text, textOrNull, texts, z } from '../api/read';

export interface AiModel {
  id: string;
  name: string;
  capability: 'text' | 'image' | string;
  config?: { sizes?: string[]; qualities?: string[]; maxImages?: number };
}

export type GenerationMode = 'write' | 'image';

/** What the editor's document holds when a generation is asked for. */
export interface DocumentContext {
  title: string;
  body: string;
  hashtags: string[];
}

/** One request of the writing panel; resent unchanged until the service answers it definitively. */
export interface GenerationRequest {
  id: string;
  sessionId: string;
  contentId?: string;
  modelId: string;
  mode: GenerationMode;
  instruction: string;
  context: DocumentContext;
  includeContext: boolean;
  language: string;
  tone: string;
  length: string;
  images: number;
  sourceMediaId?: string;
  size: string;
  quality: string;
}

export interface ResultImage {
  url?: unknown;
  mediaId?: string;
  mime?: string;
}

export interface Draft {
  title?: string;
  body?: string;
  hashtags?: string[];
}

export interface Generation {
  id: string;
  state: string;
  mode: GenerationMode | string;
  input?: Partial<GenerationRequest>;
  draft?: Draft | null;
  operation?: { result?: { text?: string; images?: ResultImage[] } } | null;
  instruction?: string;
  modelName?: string;
  createdAt?: string;
}

/** One request of the image studio; kept in local storage until the service answers it definitively. */
export interface OperationRequest {
  modelId: string;
  idempotencyKey: string;
  prompt: string;
  images: number;
  size: string;
  quality: string;
  inputImage?: { mediaId: string };
  metadata: { source: 'media_library' };
}

export interface ImageOperation {
  id: string;
  state: string;
  modelId?: string;
  modelName?: string;
  createdAt?: string;
  errorCode?: string | null;
  result?: { images?: ResultImage[] } | null;
}

export interface Page<T> {
  items: T[];
  total?: number;
}

const STATE_LABELS: Record<string, string> = {
  queued: '排队中',
  running: '生成中',
  succeeded: '已完成',
  failed: '生成失败',
  uncertain: '暂未完成',
  cancelled: '已取消',
};

/** A state as the writing panel shows it: unknown states read "状态更新中". */
export function generationStateLabel(state: string): string {
  return STATE_LABELS[state] ?? '状态更新中';
}

/** A state as the image studio shows it: unknown states as they are. */
export function operationStateLabel(state: string): string {
  return STATE_LABELS[state] ?? state;
}

/** Queued or running: the job is still worked on and is read again. */
export function inProgress(state: string | undefined): boolean {
  return state === 'queued' || state === 'running';
}

// ---- reading the service's answers ----------------------------------------------

const resultImageSchema = record({ url: z.unknown().optional(), mediaId: optionalText(), mime: optionalText() });
const resultImages = listOf(resultImageSchema).optional().catch(undefined);

const modelSchema = record({
  id: id(),
  name: text(),
  capability: text(),
  config: record({ sizes: texts().optional(), qualities: texts().optional(), maxImages: number(1).optional() })
    .optional()
    .catch(undefined),
});

const generationSchema = record({
  id: id(),
  state: text(),
  mode: text(),
  input: anyObject().optional(),
  draft: record({ title: optionalText(), body: optionalText(), hashtags: texts().optional() }).nullable().optional().catch(null),
  operation: record({ result: record({ text: optionalText(), images: resultImages }).optional().catch(undefined) })
    .nullable()
    .optional()
    .catch(null),
  instruction: optionalText(),
  modelName: optionalText(),
  createdAt: optionalText(),
});

const operationSchema = record({
  id: id(),
  state: text(),
  modelId: optionalText(),
  modelName: optionalText(),
  createdAt: optionalText(),
  errorCode: textOrNull(),
  result: record({ images: resultImages }).nullable().optional().catch(null),
});

const pageOf = <T extends z.ZodType>(item: T) => record({ items: listOf(item), total: number(0).optional() }).catch({ items: [] });

export const readModels = (answer: unknown) => pageOf(modelSchema).parse(answer) as Page<AiModel>;
export const readGenerations = (answer: unknown) => pageOf(generationSchema).parse(answer) as Page<Generation>;
export const readOperations = (answer: unknown) => pageOf(operationSchema).parse(answer) as Page<ImageOperation>;
/** A generation; one without an id is refused (it could not be read again). */
export const readGeneration = (answer: unknown) => readWith(generationSchema, answer, '生成任务') as Generation;
export const readOperation = (answer: unknown) => readWith(operationSchema, answer, '图片任务') as ImageOperation;
