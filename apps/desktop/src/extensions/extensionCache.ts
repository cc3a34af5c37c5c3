// How the cached extension list follows each change without a reload.
import type { ExtensionList, ExtensionRecord } from '../api/records/extensionRecord';

/** The list after a switch: the answer's fields over the cached record of the same id, except its download address. */
export function mergeSwitched(list: ExtensionList | undefined, answer: ExtensionRecord): ExtensionList | undefined {
  if (!list) return list;
  return {
    ...list,
    items: list.items.map((record) => (record.id === answer.id ? { ...record, ...answer, downloadUrl: record.downloadUrl } : record)),
  };
}

/** The list after a delete: without that record. */
export function withoutExtension(list: ExtensionList | undefined, id: string): ExtensionList | undefined {
  if (!list) return list;
  return { ...list, items: list.items.filter((record) => record.id !== id) };
}
