// The choices the two workbenches offer from the service's models, and the
// requests their forms make.
import type { MediaItem } from '../media';
import type { AiModel, DocumentContext, GenerationMode, GenerationRequest, OperationRequest } from './aiRecords';

export const REQUEST_LIMIT = 6000;
export const LANGUAGE_LIMIT = 50;
export const TONE_LIMIT = 100;
export const LENGTH_LIMIT = 100;

export function modelsOf(models: readonly AiModel[], capability: 'text' | 'image'): AiModel[] {
  return models.filter((model) => model.capability === capability);
}

/** The model a form starts with: the stored choice while it is offered, else the first. */
export function initialModel(models: readonly AiModel[], stored: string | null): string {
  if (stored && models.some((model) => model.id === stored)) return stored;
  return models[0]?.id ?? '';
}

export function sizesOf(model: AiModel | undefined): string[] {
  return model?.config?.sizes ?? [];
}

export function qualitiesOf(model: AiModel | undefined): string[] {
  return model?.config?.qualities ?? [];
}

/** The value kept while the model offers it, else the model's first (or none). */
export function offered(value: string, choices: readonly string[]): string {
  return choices.includes(value) ? value : (choices[0] ?? '');
}

/** "生成张数": 1 to the model's "maxImages" (at least 1). */
export function countChoices(model: AiModel | undefined): number[] {
  const most = Math.max(1, Math.floor(model?.config?.maxImages ?? 1));
  return Array.from({ length: most }, (_, i) => i + 1);
}

/** The writing panel's form. */
export interface WritingForm {
  mode: GenerationMode;
  modelId: string;
  instruction: string;
  includeContext: boolean;
  language: string;
  tone: string;
  length: string;
  source: MediaItem | null;
  size: string;
  quality: string;
}

export const INITIAL_WRITING_FORM: WritingForm = {
  mode: 'write',
  modelId: '',
  instruction: '',
  includeContext: true,
  language: '中文',
  tone: '',
  length: '',
  source: null,
  size: '',
  quality: '',
};

export function capabilityOf(mode: GenerationMode): 'text' | 'image' {
  return mode === 'write' ? 'text' : 'image';
}

/** A form may be sent with a model and a request that is not blank. */
export function canSubmit(form: { modelId: string; instruction: string }): boolean {
  return form.modelId !== '' && form.instruction.trim() !== '';
}

/** A new request (with a fresh "id") from the form and the document as it is now. */
export function generationRequest(
  form: WritingForm,
  { sessionId, contentId, context }: { sessionId: string; contentId: string | null; context: DocumentContext },
): GenerationRequest {
  const image = form.mode === 'image';
  const request: GenerationRequest = {
    id: crypto.randomUUID(),
    sessionId,
    modelId: form.modelId,
    mode: form.mode,
    instruction: form.instruction.trim().slice(0, REQUEST_LIMIT),
    context,
    includeContext: form.includeContext,
    language: form.language.slice(0, LANGUAGE_LIMIT),
    tone: form.tone.slice(0, TONE_LIMIT),
    length: form.length.slice(0, LENGTH_LIMIT),
    images: image ? 1 : 0,
    size: image ? form.size : '',
    quality: image ? form.quality : '',
  };
  if (contentId) request.contentId = contentId;
  if (image && form.source) request.sourceMediaId = form.source.id;
  return request;
}

/** The form again from a request shown in the result view ("调整要求"); the source image as known to the editor. */
export function formFromRequest(input: Partial<GenerationRequest>, source: MediaItem | null): WritingForm {
  return {
    mode: input.mode === 'image' ? 'image' : 'write',
    modelId: input.modelId ?? '',
    instruction: input.instruction ?? '',
    includeContext: input.includeContext ?? true,
    language: input.language ?? INITIAL_WRITING_FORM.language,
    tone: input.tone ?? '',
    length: input.length ?? '',
    source,
    size: input.size ?? '',
    quality: input.quality ?? '',
  };
}

/** The image studio's form. */
export interface StudioForm {
  modelId: string;
  prompt: string;
  size: string;
  quality: string;
  images: number;
}

export function operationRequest(form: StudioForm, sourceMediaId: string | null): OperationRequest {
  const request: OperationRequest = {
    modelId: form.modelId,
    idempotencyKey: crypto.randomUUID(),
    prompt: form.prompt.trim().slice(0, REQUEST_LIMIT),
    images: form.images,
    size: form.size,
    quality: form.quality,
    metadata: { source: 'media_library' },
  };
  if (sourceMediaId) request.inputImage = { mediaId: sourceMediaId };
  return request;
}

/** The file name of a studio result: "AI-", the operation id's first 8 characters and the type's extension. */
export function resultFileName(operationId: string, mime: string | undefined): string {
  const extension = mime === 'image/jpeg' ? 'jpg' : mime === 'image/webp' ? 'webp' : 'png';
  return `AI-${operationId.slice(0, 8)}.${extension}`;
}
