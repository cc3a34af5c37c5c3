// The deep-link calls; imported on first use so the main module stays small.
import { invokePlugin, listen, type UnlistenFn } from './desktop';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

/** The links ("ostrelin://…") the program was opened with, or null. */
export function getCurrentLinks(): Promise<string[] | null> {
  return invokePlugin<string[] | null>('plugin:deep-link|get_current');
}

/** Hears links of later launches. */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<string[]>(DEEP_LINK_EVENT, (event) => handler(event.payload));
}
