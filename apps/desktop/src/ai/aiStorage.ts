// What the writing panel and the image studio keep in local storage, under
// keys scoped to the signed-in organisation and user. Storage may fail
// (disabled, full): every read then finds nothing and every write is dropped.
import { storedAiSessionId } from '../contents';
import { contentAiActiveKey, contentAiModelKey, contentAiSessionKey, mediaActiveKey, mediaPendingKey } from '../foundation/storage';
import type { OperationRequest } from './aiRecords';

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores `value`; null or "" empties the key. */
function write(key: string, value: string | null): void {
  try {
    if (value) window.localStorage.setItem(key, value);
    else window.localStorage.removeItem(key);
  } catch {
    // Nothing is kept then; the in-memory state goes on.
  }
}

/** The content's AI session id: the stored one, else a fresh one stored for the next time. */
export function aiSessionId(scope: string, contentId: string | null): string {
  const stored = storedAiSessionId(scope, contentId);
  if (stored) return stored;
  const fresh = crypto.randomUUID();
  write(contentAiSessionKey(scope, contentId), fresh);
  return fresh;
}

export const activeGeneration = {
  read: (scope: string, contentId: string | null) => read(contentAiActiveKey(scope, contentId)) || null,
  write: (scope: string, contentId: string | null, id: string | null) => write(contentAiActiveKey(scope, contentId), id),
};

export const chosenModel = {
  read: (scope: string, capability: 'text' | 'image') => read(contentAiModelKey(scope, capability)),
  write: (scope: string, capability: 'text' | 'image', id: string) => write(contentAiModelKey(scope, capability), id),
};

function isOperationRequest(value: unknown): value is OperationRequest {
  if (typeof value !== 'object' || value === null) return false;
  const request = value as Partial<OperationRequest>;
  return typeof request.idempotencyKey === 'string' && typeof request.modelId === 'string' && typeof request.prompt === 'string';
}

export const pendingOperation = {
  read(scope: string): OperationRequest | null {
    const text = read(mediaPendingKey(scope));
    if (!text) return null;
    try {
      const value: unknown = JSON.parse(text);
      return isOperationRequest(value) ? value : null;
    } catch {
      return null;
    }
  },
  write: (scope: string, request: OperationRequest | null) => write(mediaPendingKey(scope), request ? JSON.stringify(request) : null),
};

export const activeOperation = {
  read: (scope: string) => read(mediaActiveKey(scope)) || null,
  write: (scope: string, id: string | null) => write(mediaActiveKey(scope), id),
};
