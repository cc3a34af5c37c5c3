// Limits of a graph as the service and the agent gateway accept them, and the
// ones the front end enforces itself.
export const GRAPH_LIMITS = {
  minNodes: 1,
  maxNodes: 200,
  maxNodeIdLength: 80,
  maxInputs: 50,
  maxScriptNameLength: 120,
  maxPlatformLength: 80,
  /** List-valued config fields, unless the schema gives another "maxItems". */
  maxListItems: 40,
  maxUploadAssets: 40,
} as const;

/**
 * A parameter key: a letter of any script or "_" first, then letters (with
 * their combining marks), decimal digits, "_" or "-".
 */
export const INPUT_KEY_PATTERN = /^[\p{L}_][\p{L}\p{M}\p{Nd}_-]*$/u;
