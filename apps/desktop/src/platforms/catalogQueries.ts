// The catalogue query, cached per organisation and loaded only when signed in,
// and the add/edit save that puts the saved entry into the cache (or reads
// the catalogue again when the save's answer never came).
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { platformCatalogApi } from '../api/service';
import { reloadIfUnknown } from '../api/unknownOutcome';
import { useSignedIn } from '../workspace/workspaceContext';
import { withSaved, type Platform } from '../api/records/platformCatalog';

export const catalogKey = (organizationId: string) => ['platform-catalog', organizationId] as const;

export function usePlatformCatalog() {
  const { principal } = useSignedIn();
  return useQuery({
    queryKey: catalogKey(principal.organization.id),
    queryFn: async () => (await platformCatalogApi.list()).items,
  });
}

export interface PlatformFields {
  name: string;
  icon: string;
  url: string;
}

export function useSavePlatform(editing: boolean) {
  const queryClient = useQueryClient();
  const { principal } = useSignedIn();
  const key = catalogKey(principal.organization.id);
  return useMutation({
    mutationFn: (fields: PlatformFields) => {
      const body = { name: fields.name.trim(), icon: fields.icon.trim(), url: fields.url.trim() };
      return editing ? platformCatalogApi.edit(body) : platformCatalogApi.add(body);
    },
    onSuccess: (saved) => {
      queryClient.setQueryData<Platform[]>(key, (current) => withSaved(current ?? [], saved));
      return queryClient.invalidateQueries({ queryKey: key });
    },
    onError: reloadIfUnknown(() => queryClient.invalidateQueries({ queryKey: key })),
  });
}
