// The AI session id the writing panel keeps per content, which every save of
// that content carries.
import { contentAiActiveKey, contentAiSessionKey } from '../foundation/storage';

const SESSION_ID = /^[0-9a-fA-F-]{36}$/;

/** The stored AI session id of a content (null: a new content), when a valid one is stored. */
export function storedAiSessionId(scope: string, contentId: string | null): string | null {
  try {
    const value = window.localStorage.getItem(contentAiSessionKey(scope, contentId));
    return value !== null && SESSION_ID.test(value) ? value : null;
  } catch {
    return null;
  }
}

/** Forgets the AI keys of the new content once it has been saved. */
export function clearNewContentAiKeys(scope: string): void {
  try {
    window.localStorage.removeItem(contentAiSessionKey(scope, null));
    window.localStorage.removeItem(contentAiActiveKey(scope, null));
  } catch {
    // Storage may be unavailable; nothing to forget then.
  }
}
