// The service requests of the collected-contents views and their query keys,
// scoped to the signed-in organisation and user. Each request takes the
// query's abort signal, so it is cancelled when its view goes away.
import { ApiError, request } from '../../api/client';
import { pathSegment } from '../../api/pathSegment';
import { readContent, readContentPage, readUser, readUserPage } from './collectedRead';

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
  contents: async (query: string, signal?: AbortSignal) => readContentPage(await request(`/collected-contents?${query}`, { signal })),
  content: async (id: string, signal?: AbortSignal) => readContent(id, await request(`/collected-contents/${idSegment(id)}`, { signal })),
  users: async (query: string, signal?: AbortSignal) => readUserPage(await request(`/collected-users?${query}`, { signal })),
  user: async (id: string, signal?: AbortSignal) => readUser(id, await request(`/collected-users/${idSegment(id)}`, { signal })),
};
