// The JSON form of an automation script's graph, as the service stores it and
// the editor, the recorder and the interpreter read it.

/** Parameter kinds of a script's task inputs. */
export type GraphInputType = 'string' | 'number' | 'boolean' | 'asset';

/** One task parameter, referenced in configs as "$input.<key>". */
export interface GraphInput {
  key: string;
  label: string;
  type: GraphInputType;
  required: boolean;
  description?: string;
}

/** One node: its settings and the targets of its exits. */
export interface AutomationNode {
  id: string;
  type: string;
  version: number;
  config: Record<string, unknown>;
  /** Exit name -> target node id; absent or "" means not connected. */
  next: Record<string, string>;
}

export interface CanvasPosition {
  x: number;
  y: number;
}

export interface AutomationGraph {
  schemaVersion: number;
  entry: string;
  inputs?: GraphInput[];
  nodes: AutomationNode[];
  layout?: Record<string, CanvasPosition>;
}

/** One property of a catalogue entry's config schema. */
export interface PropertySchema {
  title?: string;
  type?: string;
  format?: string;
  enum?: unknown[];
  default?: unknown;
  minimum?: number;
  maximum?: number;
  minLength?: number;
  maxLength?: number;
  items?: PropertySchema;
  maxItems?: number;
  properties?: Record<string, PropertySchema>;
  required?: string[];
  variable?: boolean;
}

/** One entry of the node catalogue the service supplies. */
export interface NodeTypeDefinition {
  type: string;
  version: number;
  label?: string;
  configSchema: { properties: Record<string, PropertySchema>; required?: string[] };
  defaultConfig: Record<string, unknown>;
  edges: string[];
  effect?: string;
}

/** The values of a run's inputs: parameter key -> value. */
export type RunInputs = Record<string, unknown>;
