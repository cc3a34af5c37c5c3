/** The fields of a script that decide which version is shown. */
export interface VersionedScript {
  scope?: string;
  version: number;
  sourceVersion?: number | null;
}

/** A public script shows the version it was published from, when known; others their own. */
export function scriptDisplayVersion(script: VersionedScript): number {
  if (script.scope === 'public' && script.sourceVersion !== undefined && script.sourceVersion !== null) {
    return script.sourceVersion;
  }
  return script.version;
}
