// The lint rule "areas/no-ring": no ring between the areas of src/. An area
// may build on another (import it), but never on one that builds on it,
// however many areas lie between: what two areas both need lives below them
// (api/records/, a shared folder) or is composed where the pages are composed
// (frame/routes/). The rule reads the imports of every product file of the
// areas once per ESLint process and reports each import that closes a ring,
// with the ring it closes.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';

const SOURCE = /\.(ts|tsx)$/;
const TEST = /\.test\.(ts|tsx)$/;
const IMPORTED = /(?:\bfrom|\bimport)\s*\(?\s*['"](\.[^'"]*)['"]/g;

function filesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return filesBelow(path);
    return SOURCE.test(entry.name) && !TEST.test(entry.name) ? [path] : [];
  });
}

/** The area a file of src/ lies in, or null for the shared folders, the frame and the rest. */
function areaOf(src, areas, file) {
  const first = relative(src, file).split(/[\\/]/)[0];
  return areas.includes(first) ? first : null;
}

// area -> the areas it imports
function areaGraph(src, areas) {
  const graph = new Map(areas.map((area) => [area, new Set()]));
  for (const area of areas) {
    for (const file of filesBelow(join(src, area))) {
      for (const [, specifier] of readFileSync(file, 'utf8').matchAll(IMPORTED)) {
        const target = areaOf(src, areas, resolve(dirname(file), specifier));
        if (target && target !== area) graph.get(area).add(target);
      }
    }
  }
  return graph;
}

/** The areas from `from` to `to` along imports, or null when `to` cannot be reached. */
function pathBetween(graph, from, to) {
  const previous = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const area = queue.shift();
    if (area === to) {
      const path = [];
      for (let step = to; step !== null; step = previous.get(step)) path.unshift(step);
      return path;
    }
    for (const next of graph.get(area) ?? []) {
      if (!previous.has(next)) {
        previous.set(next, area);
        queue.push(next);
      }
    }
  }
  return null;
}

/** The rule for the areas `areas` of the folder `src`. */
export function noRingRule(src, areas) {
  let graph = null;
  return {
    meta: {
      type: 'problem',
      docs: { description: 'No ring between the areas of src/.' },
      messages: {
        ring: 'This import closes a ring of areas ({{ring}}): compose the piece in frame/routes/ or move what both use below the areas.',
      },
      schema: [],
    },
    create(context) {
      const area = areaOf(src, areas, context.filename);
      if (area === null || TEST.test(context.filename)) return {};
      const check = (node) => {
        const specifier = node.source?.value;
        if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
        const target = areaOf(src, areas, resolve(dirname(context.filename), specifier));
        if (target === null || target === area) return;
        graph ??= areaGraph(src, areas);
        const back = pathBetween(graph, target, area);
        if (back !== null) context.report({ node, messageId: 'ring', data: { ring: [area, ...back].join(' -> ') } });
      };
      return {
        ImportDeclaration: check,
        ExportNamedDeclaration: check,
        ExportAllDeclaration: check,
        ImportExpression: check,
      };
    },
  };
}
