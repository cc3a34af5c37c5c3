// The service's record of one shared browser extension.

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
