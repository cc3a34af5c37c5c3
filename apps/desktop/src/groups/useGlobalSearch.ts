// The global search's running: the typed text applied 250 ms after the last
// keystroke, four sources asked together, and answers of an older query
// dropped.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';

import { accountsApi, membersApi, proxiesApi } from '../api/service';
import type { Group } from './groupTree';
import { allSourcesFailed, searchQuery, searchSections, type SearchAnswers, type SearchSection } from './searchSections';
import { useDebouncedValue } from '../ui/useDebouncedValue';

const DEBOUNCE_MS = 250;
const CACHE_MS = 30_000;
const ACCOUNT_LIMIT = 8;

export interface SearchOutcome {
  /** The typed text's query differs from the applied one, or the sources are still answering. */
  searching: boolean;
  sections: SearchSection[];
  failed: boolean;
  /** The applied query ("" when nothing is searched). */
  query: string;
}

const settled = <T>(result: PromiseSettledResult<T>): T | undefined => (result.status === 'fulfilled' ? result.value : undefined);

export function useGlobalSearch(text: string, groups: readonly Group[]): SearchOutcome {
  const queryClient = useQueryClient();
  const wanted = searchQuery(text);
  const [answer, setAnswer] = useState<{ query: string; answers: SearchAnswers } | null>(null);
  const latest = useRef('');

  const applied = useDebouncedValue(wanted, DEBOUNCE_MS);

  useEffect(() => {
    latest.current = applied;
    if (!applied) return;
    const cached = <T>(queryKey: readonly unknown[], queryFn: () => Promise<T>) =>
      queryClient.fetchQuery({ queryKey, queryFn, staleTime: CACHE_MS });
    void Promise.allSettled([
      accountsApi.list({ limit: ACCOUNT_LIMIT, search: applied }),
      accountsApi.list({ limit: ACCOUNT_LIMIT, search: applied, archived: true }),
      cached(['network-profiles'], () => proxiesApi.list()),
      cached(['members', 'list'], () => membersApi.list()),
    ]).then(([accounts, archived, proxies, members]) => {
      // An answer for a query that is no longer the applied one is dropped.
      if (latest.current !== applied) return;
      setAnswer({
        query: applied,
        answers: {
          accounts: settled(accounts)?.items,
          archivedAccounts: settled(archived)?.items,
          proxies: settled(proxies)?.items,
          members: settled(members)?.items,
        },
      });
    });
  }, [applied, queryClient]);

  const current = answer && answer.query === applied && applied === wanted ? answer : null;
  const sections = useMemo(() => (current ? searchSections(applied, groups, current.answers) : []), [current, applied, groups]);
  return {
    searching: wanted !== '' && current === null,
    sections,
    failed: current !== null && sections.length === 0 && allSourcesFailed(current.answers),
    query: wanted,
  };
}
