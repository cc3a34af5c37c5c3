// The names under which the front end keeps data in the browser's storage
// ("ostrelin." keys) and the events its modules raise on the page's window
// ("ostrelin:" events).

export const STORAGE_KEYS = {
  authToken: 'ostrelin.authToken',
  deviceId: 'ostrelin.deviceId',
  localLeases: 'ostrelin.localLeases',
  updateReminder: 'ostrelin.update.reminder',
  updateAutoDownload: 'ostrelin.update.autoDownload',
  pendingInvitation: 'ostrelin.pendingInvitation',
  /** Session storage. */
  handledInvitation: 'ostrelin.handledInvitation',
  /** Session storage. */
  invitationVerification: 'ostrelin.invitationVerification',
} as const;

/** The storage scope of a signed-in user: organisation id and user id joined by ":". */
export function storageScope(organizationId: string, userId: string): string {
  return `${organizationId}:${userId}`;
}

/** Session storage: one publication request in progress. */
export function publicationRequestKey(
  contentId: string,
  revision: string | number,
  connection: string,
  asset: string,
  platform?: 'instagram',
): string {
  const prefix = platform === 'instagram' ? 'instagram:' : '';
  return `ostrelin.publication-request:${prefix}${contentId}:${revision}:${connection}:${asset}`;
}

export function contentAiSessionKey(scope: string, contentId: string | null): string {
  return `ostrelin.content-ai.session:${scope}:${contentId ?? 'new'}`;
}

export function contentAiActiveKey(scope: string, contentId: string | null): string {
  return `ostrelin.content-ai.active:${scope}:${contentId ?? 'new'}`;
}

export function contentAiModelKey(scope: string, kind: 'text' | 'image'): string {
  return `ostrelin.content-ai.model:${scope}:${kind}`;
}

export function mediaPendingKey(scope: string): string {
  return `ostrelin.media.pending:${scope}`;
}

export function mediaActiveKey(scope: string): string {
  return `ostrelin.media.active:${scope}`;
}

export const PAGE_EVENTS = {
  /** Plain event: the service refused the stored token. */
  unauthorized: 'ostrelin:unauthorized',
  /** Custom event, detail: an invitation token or "". */
  invitation: 'ostrelin:invitation',
  /** Custom event, detail {message, pausedRunId?, taskId?}. */
  automationStatus: 'ostrelin:automation-status',
  /** Plain event. */
  automationScriptsChanged: 'ostrelin:automation-scripts-changed',
} as const;

export interface AutomationStatusDetail {
  message: string;
  pausedRunId?: string;
  taskId?: string;
}

export function raisePageEvent(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}

// ---- bearer token ----------------------------------------------------------

/** The service token in local storage; every request reads it afresh. */
export const tokenStore = {
  read(): string | null {
    return window.localStorage.getItem(STORAGE_KEYS.authToken);
  },
  /** Stores the "token" of a sign-in, registration, join, accept or switch answer. */
  save(answer: { token: string }): void {
    window.localStorage.setItem(STORAGE_KEYS.authToken, answer.token);
  },
  remove(): void {
    window.localStorage.removeItem(STORAGE_KEYS.authToken);
  },
  present(): boolean {
    return tokenStore.read() !== null;
  },
};
