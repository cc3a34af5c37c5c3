// The graph editor, loaded on demand, and its rules.
export { LazyGraphEditor } from './LazyGraphEditor';
export type { GraphEditorProps } from './GraphEditor';
export { completenessMessages, summariseCompleteness } from './completeness';
export { buildCatalogue, type Catalogue } from './catalogue';
export { keepUnchangedNodes } from './keepUnchangedNodes';
