// The extension list on the shared query cache, and the three changes to it.
// A change whose answer never came reads the list again: it shows whether
// the change was made.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { browserExtensionsApi } from '../api/service';
import { reloadIfUnknown } from '../api/unknownOutcome';
import { mergeSwitched, withoutExtension } from './extensionCache';
import type { ExtensionList } from '../api/records/extensionRecord';

export const extensionsQueryKey = (organizationId: string) => ['browser-extensions', organizationId] as const;

function useReloadExtensions(organizationId: string) {
  const queryClient = useQueryClient();
  return () => queryClient.invalidateQueries({ queryKey: extensionsQueryKey(organizationId) });
}

export function useExtensionsQuery(organizationId: string) {
  return useQuery({
    queryKey: extensionsQueryKey(organizationId),
    queryFn: () => browserExtensionsApi.list(),
  });
}

/** Uploads a package as the form field "file"; the list reloads after it. */
export function useUploadExtension(organizationId: string) {
  const reload = useReloadExtensions(organizationId);
  return useMutation({
    mutationFn: (file: File) => browserExtensionsApi.upload(file, file.name),
    onSuccess: reload,
    onError: reloadIfUnknown(reload),
  });
}

/** Switches an extension on or off; the answer is merged into the cached record. */
export function useSwitchExtension(organizationId: string) {
  const queryClient = useQueryClient();
  const reload = useReloadExtensions(organizationId);
  return useMutation({
    mutationFn: ({ id, enabled }: { id: string; enabled: boolean }) => browserExtensionsApi.setEnabled(id, enabled),
    onSuccess: (answer) =>
      queryClient.setQueryData<ExtensionList>(extensionsQueryKey(organizationId), (list) => mergeSwitched(list, answer)),
    onError: reloadIfUnknown(reload),
  });
}

/** Deletes an extension; its record leaves the cached list. */
export function useDeleteExtension(organizationId: string) {
  const queryClient = useQueryClient();
  const reload = useReloadExtensions(organizationId);
  return useMutation({
    mutationFn: (id: string) => browserExtensionsApi.remove(id).then(() => id),
    onSuccess: (id) => queryClient.setQueryData<ExtensionList>(extensionsQueryKey(organizationId), (list) => withoutExtension(list, id)),
    onError: reloadIfUnknown(reload),
  });
}
