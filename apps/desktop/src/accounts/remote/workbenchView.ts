// What the workbench view keeps between renders, as one reducer: the shown
// accounts (an ordered list), the selected and the controlled picture, the
// page and the layout, and the account list's filters.
import { DEFAULT_LAYOUT, moveToFront, perPage, stagePage, type LayoutName } from './stageLayout';

export type StatusFilter = 'all' | 'running' | 'idle';

export interface WorkbenchView {
  shown: string[];
  /** Accounts appended once from the manager; hiding one does not bring it back. */
  seen: string[];
  selected: string | null;
  controlled: string | null;
  page: number;
  layout: LayoutName;
  search: string;
  status: StatusFilter;
  /** "" for all groups, "ungrouped", or a group id. */
  group: string;
  listOpen: boolean;
}

export const INITIAL_VIEW: WorkbenchView = {
  shown: [],
  seen: [],
  selected: null,
  controlled: null,
  page: 0,
  layout: DEFAULT_LAYOUT,
  search: '',
  status: 'all',
  group: '',
  listOpen: true,
};

export type ViewAction =
  | { type: 'entries'; ids: readonly string[] }
  | { type: 'target'; id: string }
  | { type: 'toggle'; id: string }
  | { type: 'showAll'; ids: readonly string[] }
  | { type: 'hide'; id: string }
  | { type: 'hideAll' }
  | { type: 'select'; id: string }
  | { type: 'layout'; layout: LayoutName }
  | { type: 'single'; id: string }
  | { type: 'page'; page: number }
  | { type: 'control'; id: string | null }
  | { type: 'search'; text: string }
  | { type: 'status'; status: StatusFilter }
  | { type: 'group'; group: string }
  | { type: 'resetFilters' }
  | { type: 'listOpen'; open: boolean };

const without = (list: readonly string[], id: string) => list.filter((each) => each !== id);

/** `list` followed by those of `ids` it does not hold yet. */
function appended(list: readonly string[], ids: readonly string[]): string[] {
  const held = new Set(list);
  return [...list, ...ids.filter((id) => !held.has(id))];
}
const pageOf = (shown: readonly string[], id: string, layout: LayoutName) => Math.max(0, Math.floor(shown.indexOf(id) / perPage(layout)));

function withLayout(view: WorkbenchView, layout: LayoutName): WorkbenchView {
  const primary = stagePage(view.shown, view.layout, view.page, view.selected).primary;
  const shown = layout === 'single' && primary !== null ? moveToFront(view.shown, primary) : view.shown;
  return { ...view, shown, layout, page: 0, controlled: null };
}

export function workbenchReducer(view: WorkbenchView, action: ViewAction): WorkbenchView {
  switch (action.type) {
    case 'entries': {
      const seen = new Set(view.seen);
      const fresh = action.ids.filter((id) => !seen.has(id));
      if (fresh.length === 0) return view;
      return { ...view, seen: [...view.seen, ...fresh], shown: appended(view.shown, fresh) };
    }
    case 'target':
      return {
        ...view,
        shown: moveToFront(view.shown, action.id),
        seen: view.seen.includes(action.id) ? view.seen : [...view.seen, action.id],
        selected: action.id,
        page: 0,
        search: '',
        status: 'all',
      };
    case 'toggle':
      return view.shown.includes(action.id)
        ? workbenchReducer(view, { type: 'hide', id: action.id })
        : { ...view, shown: [...view.shown, action.id] };
    case 'showAll':
      return { ...view, shown: appended(view.shown, action.ids) };
    case 'hide':
      return {
        ...view,
        shown: without(view.shown, action.id),
        controlled: view.controlled === action.id ? null : view.controlled,
      };
    case 'hideAll':
      return { ...view, shown: [], controlled: null, page: 0 };
    case 'select': {
      const shown = view.shown.includes(action.id) ? view.shown : [...view.shown, action.id];
      return { ...view, shown, selected: action.id, page: pageOf(shown, action.id, view.layout) };
    }
    case 'layout':
      return withLayout(view, action.layout);
    case 'single':
      return withLayout({ ...view, selected: action.id, page: pageOf(view.shown, action.id, view.layout) }, 'single');
    case 'page':
      return { ...view, page: action.page };
    case 'control':
      return { ...view, controlled: action.id };
    case 'search':
      return { ...view, search: action.text };
    case 'status':
      return { ...view, status: action.status };
    case 'group':
      return { ...view, group: action.group };
    case 'resetFilters':
      return { ...view, search: '', status: 'all', group: '' };
    case 'listOpen':
      return { ...view, listOpen: action.open };
  }
}
