// The organisation's enabled extension packages for an account start.
import { ApiError } from "../../api/client";
import { browserExtensionsApi } from "../../api/service";
import type { BrowserExtensionPackage } from "../../foundation/shellRecords";

/** A 404 or 503 (a service without extensions) gives none; other failures fail the start. */
export async function enabledExtensionPackages(): Promise<BrowserExtensionPackage[]> {
  let list: { items: Array<BrowserExtensionPackage & { enabled?: unknown }> };
  try {
    list = await browserExtensionsApi.list();
  } catch (error) {
    if (error instanceof ApiError && (error.status === 404 || error.status === 503)) return [];
    throw error;
  }
  return list.items.filter((record) => record.enabled === true);
}
