// The AI service calls of the writing panel and the image studio.
import { jsonBody, request } from '../api/client';
import { pathSegment as seg } from '../api/pathSegment';
import { readWith, withId } from '../api/read';
import { writeRequest } from '../api/unknownOutcome';
import { mediaItemSchema, type MediaItem } from '../media';
import {
  readGeneration,
  readGenerations,
  readModels,
  readOperation,
  readOperations,
  type AiModel,
  type Generation,
  type GenerationRequest,
  type ImageOperation,
  type OperationRequest,
  type Page,
} from './aiRecords';

export const GENERATION_PAGE_SIZE = 30;
export const OPERATION_PAGE_SIZE = 50;

export const aiApi = {
  models: async (signal?: AbortSignal): Promise<Page<AiModel>> => readModels(await request('/ai/models', { signal })),

  submitGeneration: async (body: GenerationRequest): Promise<Generation> =>
    readGeneration(await request('/content-ai/generations', { method: 'POST', body: jsonBody(body) })),
  generations: async (contentId: string | null, offset: number, signal?: AbortSignal): Promise<Page<Generation>> =>
    readGenerations(
      await request(`/content-ai/generations?${new URLSearchParams({ contentId: contentId ?? '', offset: String(offset) })}`, { signal }),
    ),
  generation: async (generationId: string, signal?: AbortSignal): Promise<Generation> =>
    readGeneration(withId(generationId, await request(`/content-ai/generations/${seg(generationId)}`, { signal }))),
  cancelGeneration: async (generationId: string): Promise<Generation> =>
    readGeneration(withId(generationId, await writeRequest(`/content-ai/generations/${seg(generationId)}/cancel`, { method: 'POST' }))),
  importImage: async (generationId: string, index: number): Promise<MediaItem> =>
    readWith(
      mediaItemSchema,
      await writeRequest(`/content-ai/generations/${seg(generationId)}/images/${seg(String(index))}/import`, { method: 'POST' }),
      '素材',
    ) as MediaItem,

  submitOperation: async (body: OperationRequest): Promise<ImageOperation> =>
    readOperation(await request('/ai/operations', { method: 'POST', body: jsonBody(body) })),
  operations: async (offset: number, signal?: AbortSignal): Promise<Page<ImageOperation>> =>
    readOperations(await request(`/ai/operations?${new URLSearchParams({ source: 'media_library', offset: String(offset) })}`, { signal })),
  operation: async (operationId: string, signal?: AbortSignal): Promise<ImageOperation> =>
    readOperation(withId(operationId, await request(`/ai/operations/${seg(operationId)}`, { signal }))),
  cancelOperation: async (operationId: string): Promise<ImageOperation> =>
    readOperation(withId(operationId, await writeRequest(`/ai/operations/${seg(operationId)}/cancel`, { method: 'POST' }))),
};
