// The collected-contents views keep their state in the page address: search,
// filters and the offset of the page. These rules read and write it and build
// the service queries from it.

export const PAGE_SIZE = 24;
const MAX_OFFSET = 1_000_000;

/** "offset" counts as 0 unless it is an integer from 0 to 1,000,000. */
export function parseOffset(text: string | null): number {
  if (text === null || !/^\d+$/.test(text)) return 0;
  const value = Number(text);
  return value <= MAX_OFFSET ? value : 0;
}

export interface ContentListState {
  search: string;
  platform: string;
  kind: string;
  offset: number;
}

export function contentListState(params: URLSearchParams): ContentListState {
  return {
    search: params.get('search') ?? '',
    platform: params.get('platform') ?? '',
    kind: params.get('kind') ?? '',
    offset: parseOffset(params.get('offset')),
  };
}

/**
 * The content list's query: "search", "platform", "kind" and "offset", always
 * all four in this order, then "authorId" on a user's page (where the
 * platform is not filtered).
 */
export function contentListQuery(state: ContentListState, authorId?: string): string {
  const params = new URLSearchParams();
  params.set('search', state.search);
  params.set('platform', authorId === undefined ? state.platform : '');
  params.set('kind', state.kind);
  params.set('offset', String(state.offset));
  if (authorId !== undefined) params.set('authorId', authorId);
  return params.toString();
}

/** The user list's query: "search", "platform" and "offset", always all three in this order. */
export function userListQuery(state: ContentListState): string {
  const params = new URLSearchParams();
  params.set('search', state.search);
  params.set('platform', state.platform);
  params.set('offset', String(state.offset));
  return params.toString();
}

/** The address after a filter change: the value written (or removed when empty), the offset dropped. */
export function withFilter(params: URLSearchParams, key: 'search' | 'platform' | 'kind', value: string): URLSearchParams {
  const next = new URLSearchParams(params);
  if (value) next.set(key, value);
  else next.delete(key);
  next.delete('offset');
  return next;
}

export function withOffset(params: URLSearchParams, offset: number): URLSearchParams {
  const next = new URLSearchParams(params);
  next.set('offset', String(offset));
  return next;
}

/** Whether a filter is set (search, platform unless ignored, kind). */
export function hasFilters(state: ContentListState, platformIgnored = false): boolean {
  return Boolean(state.search || state.kind || (!platformIgnored && state.platform));
}

export interface Paging {
  from: number;
  to: number;
  page: number;
  previous: number | null;
  next: number | null;
}

/** The paging line and buttons for an offset and a total. */
export function paging(offset: number, total: number): Paging {
  return {
    from: offset + 1 > total ? 0 : offset + 1,
    to: Math.min(offset + PAGE_SIZE, total),
    page: Math.floor(offset / PAGE_SIZE) + 1,
    previous: offset > 0 ? Math.max(offset - PAGE_SIZE, 0) : null,
    next: offset + PAGE_SIZE < total ? offset + PAGE_SIZE : null,
  };
}

/** The query text of a list address, kept when opening a detail (plus "fromUser" on a user's list). */
export function detailQuery(params: URLSearchParams, fromUser?: string): string {
  const next = new URLSearchParams(params);
  if (fromUser !== undefined) next.set('fromUser', fromUser);
  const text = next.toString();
  return text ? `?${text}` : '';
}

const segment = (id: string) => encodeURIComponent(id);

/** The front end's addresses of the four views. */
export const collectedPaths = {
  contents: '/collected-contents',
  content: (id: string) => `/collected-contents/${segment(id)}`,
  users: '/collected-contents/users',
  user: (id: string) => `/collected-contents/users/${segment(id)}`,
};
