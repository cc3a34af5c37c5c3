// What the editor derives from the node catalogue: labels, the newest
// definition of each type and the definition of an existing node.
import { nodeTypeLabel, type NodeTypeDefinition } from '../../automation-engine';

export interface Catalogue {
  /** Newest definition of every type, in catalogue order. */
  newest: NodeTypeDefinition[];
  label(type: string): string;
  newestOf(type: string): NodeTypeDefinition | undefined;
  exact(type: string, version: number): NodeTypeDefinition | undefined;
}

export function buildCatalogue(definitions: readonly NodeTypeDefinition[]): Catalogue {
  const newestByType = new Map<string, NodeTypeDefinition>();
  const byKey = new Map<string, NodeTypeDefinition>();
  for (const def of definitions) {
    byKey.set(`${def.type}@${def.version}`, def);
    const seen = newestByType.get(def.type);
    if (!seen || def.version > seen.version) newestByType.set(def.type, def);
  }
  const labels = new Map<string, string>();
  for (const def of definitions) if (def.label && !labels.has(def.type)) labels.set(def.type, def.label);
  return {
    newest: [...newestByType.values()],
    // The catalogue's own label, else the type itself; the front end's own
    // labels only while no catalogue is loaded.
    label: (type) => labels.get(type) ?? (definitions.length > 0 ? type : nodeTypeLabel(type)),
    newestOf: (type) => newestByType.get(type),
    exact: (type, version) => byKey.get(`${type}@${version}`),
  };
}
