// The organisation's enabled extensions, as an account start hands them to the
// shell's "prepare_browser_extensions".
import { ApiError } from '../api/client';
import { browserExtensionsApi } from '../api/service';
import type { ExtensionPackage } from '../api/records/extensionRecord';

/** Statuses of a service that has no extension support: the start goes on without extensions. */
const WITHOUT_EXTENSION_SUPPORT = new Set([404, 503]);

/**
 * Asks the service for the extension list afresh and keeps the enabled
 * records, unchanged (the shell reads their name, digest, size and address).
 * A 404 or 503 answer gives an empty list; any other failure rejects, which
 * fails the start.
 */
export async function enabledBrowserExtensions(signal?: AbortSignal): Promise<ExtensionPackage[]> {
  try {
    return await browserExtensionsApi.enabledPackages(signal);
  } catch (error) {
    if (error instanceof ApiError && WITHOUT_EXTENSION_SUPPORT.has(error.status)) return [];
    throw error;
  }
}
