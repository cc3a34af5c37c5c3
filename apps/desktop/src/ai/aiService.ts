// The AI service calls of the writing panel and the image studio.
import { jsonBody, request } from '../api/client';
import { pathSegment as seg } from '../api/pathSegment';
import type { MediaItem } from '../media';
import type { AiModel, Generation, GenerationRequest, ImageOperation, OperationRequest, Page } from './aiRecords';

export const GENERATION_PAGE_SIZE = 30;
export const OPERATION_PAGE_SIZE = 50;

export const aiApi = {
  models: (signal?: AbortSignal) => request<Page<AiModel>>('/ai/models', { signal }),

  submitGeneration: (body: GenerationRequest) => request<Generation>('/content-ai/generations', { method: 'POST', body: jsonBody(body) }),
  generations: (contentId: string | null, offset: number, signal?: AbortSignal) =>
    request<Page<Generation>>(`/content-ai/generations?${new URLSearchParams({ contentId: contentId ?? '', offset: String(offset) })}`, {
      signal,
    }),
  generation: (generationId: string, signal?: AbortSignal) =>
    request<Generation>(`/content-ai/generations/${seg(generationId)}`, { signal }),
  cancelGeneration: (generationId: string) =>
    request<Generation>(`/content-ai/generations/${seg(generationId)}/cancel`, { method: 'POST' }),
  importImage: (generationId: string, index: number) =>
    request<MediaItem>(`/content-ai/generations/${seg(generationId)}/images/${seg(String(index))}/import`, { method: 'POST' }),

  submitOperation: (body: OperationRequest) => request<ImageOperation>('/ai/operations', { method: 'POST', body: jsonBody(body) }),
  operations: (offset: number, signal?: AbortSignal) =>
    request<Page<ImageOperation>>(`/ai/operations?${new URLSearchParams({ source: 'media_library', offset: String(offset) })}`, { signal }),
  operation: (operationId: string, signal?: AbortSignal) => request<ImageOperation>(`/ai/operations/${seg(operationId)}`, { signal }),
  cancelOperation: (operationId: string) => request<ImageOperation>(`/ai/operations/${seg(operationId)}/cancel`, { method: 'POST' }),
};
