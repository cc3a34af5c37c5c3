// What other areas use of groups: the tree query and records, the tree in the
// side navigation and the top bar's global search.
export { useGroupTree, GROUP_TREE_KEY } from './groupQueries';
export { flattenGroups, findGroup, UNGROUPED, type Group, type FlatGroup, type TreeSelection } from './groupTree';
export { GroupTree } from './GroupTree';
export { GlobalSearch } from './GlobalSearch';
export type { SearchResult } from './searchSections';
