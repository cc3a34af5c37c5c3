// The service's record of one shared browser extension.
import type { BrowserExtensionPackage } from '../../foundation/shellRecords';
import { boolean, id, itemsOf, number, optionalText, readWith, record, text, z } from '../read';

export interface ExtensionRecord {
  id: string;
  name: string;
  version: string;
  description?: string | null;
  /** The browser's own identifier of the extension. */
  extensionId: string;
  sizeBytes: number;
  /** Loaded by account browsers at their next start. */
  enabled: boolean;
  /** 64 hexadecimal digits. */
  sha256: string;
  downloadUrl: string;
}

export interface ExtensionList {
  items: ExtensionRecord[];
}

const extensionSchema = record({
  id: id(),
  name: text(),
  version: text(),
  description: z.string().nullable().optional().catch(undefined),
  extensionId: text(),
  sizeBytes: number(0),
  enabled: boolean(false),
  sha256: text(),
  downloadUrl: text(),
});

/** An enabled package as the service sent it: the shell checks its name, digest, size and address itself. */
export type ExtensionPackage = Partial<BrowserExtensionPackage> & { enabled: true };

const packageSchema = record({
  enabled: z.literal(true),
  name: optionalText(),
  sha256: optionalText(),
  sizeBytes: z.number().optional().catch(undefined),
  downloadUrl: optionalText(),
});

export const readEnabledPackages = (answer: unknown): ExtensionPackage[] => itemsOf(packageSchema).parse(answer).items;
export const readExtensionList = (answer: unknown): ExtensionList => itemsOf(extensionSchema).parse(answer);
// A record answered alone is kept even without an id (the caller knows which one it changed).
export const readExtension = (answer: unknown): ExtensionRecord => readWith(extensionSchema.extend({ id: text() }), answer, '扩展');
