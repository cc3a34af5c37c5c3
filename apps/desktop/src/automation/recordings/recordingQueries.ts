// The recordings list on the shared query cache, keyed by the signed-in
// organisation and user. Loading it uploads this machine's finished
// recordings, so it is fetched on demand ("刷新") rather than in the background.
import { useQuery, useQueryClient } from '@tanstack/react-query';

import { listRuntimes } from '../../accounts';
import { isDesktop } from '../../foundation/desktop';
import { useSignedIn } from '../../workspace/workspaceContext';
import { automationApi } from '../../automation-engine';
import { loadRecordings } from './loadRecordings';
import { listLocalRecordings, type RecordingOwner } from './localRecordings';
import { listOperableAccounts } from './operableAccounts';
import type { RecordingRow } from './recordingRecords';

export const RECORDINGS_QUERY_KEY = ['automation', 'recordings'] as const;

function useRecordingsKey() {
  const { scope } = useSignedIn();
  return [...RECORDINGS_QUERY_KEY, scope] as const;
}

/** The signed-in organisation and user, whose recordings this machine keeps apart. */
export function useRecordingOwner(): RecordingOwner {
  const { principal } = useSignedIn();
  return { organizationId: principal.organization.id, userId: principal.user.id };
}

export function useRecordingsQuery() {
  const owner = useRecordingOwner();
  return useQuery({
    queryKey: useRecordingsKey(),
    queryFn: () =>
      loadRecordings({
        api: automationApi,
        local: isDesktop()
          ? {
              owner,
              list: listLocalRecordings,
              runtimes: listRuntimes,
              operableAccountIds: async () => (await listOperableAccounts()).map((account) => account.id),
            }
          : null,
      }),
    retry: false,
    staleTime: Infinity,
  });
}

/** Changes of the loaded list without a reload: a record replaced by the service's answer, or removed. */
export function useRecordingsCache() {
  const queryClient = useQueryClient();
  const key = useRecordingsKey();
  const update = (change: (rows: RecordingRow[]) => RecordingRow[]) =>
    queryClient.setQueryData<RecordingRow[]>(key, (rows) => (rows ? change(rows) : rows));
  return {
    replace: (row: RecordingRow) => update((rows) => rows.map((each) => (each.id === row.id ? row : each))),
    remove: (id: string) => update((rows) => rows.filter((each) => each.id !== id)),
    /** Reads the list again (after a change whose outcome is unknown). */
    reload: () => queryClient.invalidateQueries({ queryKey: key }),
  };
}
