// The extension list on the shared query cache, and the three changes to it.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { browserExtensionsApi } from '../api/service';
import { mergeSwitched, withoutExtension } from './extensionCache';
import type { ExtensionList } from '../api/records/extensionRecord';

export const extensionsQueryKey = (organizationId: string) => ['browser-extensions', organizationId] as const;

export function useExtensionsQuery(organizationId: string) {
  return useQuery({
    queryKey: extensionsQueryKey(organizationId),
    queryFn: () => browserExtensionsApi.list(),
  });
}

/** Uploads a package as the form field "file"; the list reloads after it. */
export function useUploadExtension(organizationId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (file: File) => browserExtensionsApi.upload(file, file.name),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: extensionsQueryKey(organizationId) }),
  });
}

/** Switches an extension on or off; the answer is merged into the cached record. */
export function useSwitchExtension(organizationId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ id, enabled }: { id: string; enabled: boolean }) => browserExtensionsApi.setEnabled(id, enabled),
    onSuccess: (answer) =>
      queryClient.setQueryData<ExtensionList>(extensionsQueryKey(organizationId), (list) => mergeSwitched(list, answer)),
  });
}

/** Deletes an extension; its record leaves the cached list. */
export function useDeleteExtension(organizationId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => browserExtensionsApi.remove(id).then(() => id),
    onSuccess: (id) => queryClient.setQueryData<ExtensionList>(extensionsQueryKey(organizationId), (list) => withoutExtension(list, id)),
  });
}
