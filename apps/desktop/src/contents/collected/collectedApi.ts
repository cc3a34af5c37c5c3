// The service requests of the collected-contents views and their query keys,
// scoped to the signed-in organisation and user. Each request takes the
// query's abort signal, so it is cancelled when its view goes away.
import { ApiError, request } from '../../api/client';
import { pathSegment } from '../../api/pathSegment';
import type { CollectedContent, CollectedUser, Page } from './collectedRecords';

/** An id from an answer or the address as one path segment; "." and ".." name nothing. */
function idSegment(id: string): string {
  if (id === '' || id === '.' || id === '..') throw new ApiError('请求失败（404）', 404);
  return pathSegment(id);
}

export const collectedKeys = {
  contents: (scope: string, query: string) => ['collected-contents', scope, query] as const,
  content: (scope: string, id: string) => ['collected-content', scope, id] as const,
  users: (scope: string, query: string) => ['collected-users', scope, query] as const,
  user: (scope: string, id: string) => ['collected-user', scope, id] as const,
  allContents: (scope: string) => ['collected-contents', scope] as const,
};

export const collectedApi = {
  contents: (query: string, signal?: AbortSignal) => request<Page<CollectedContent>>(`/collected-contents?${query}`, { signal }),
  content: (id: string, signal?: AbortSignal) => request<CollectedContent>(`/collected-contents/${idSegment(id)}`, { signal }),
  users: (query: string, signal?: AbortSignal) => request<Page<CollectedUser>>(`/collected-users?${query}`, { signal }),
  user: (id: string, signal?: AbortSignal) => request<CollectedUser>(`/collected-users/${idSegment(id)}`, { signal }),
};
