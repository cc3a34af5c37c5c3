// What the account list shows: the filters and the applied search, the cursor
// paging that starts again whenever they change, the list read and the title
// of the selected group.
import { useState } from 'react';

import { findGroup, useGroupTree } from '../../groups';
import { currentCursor, FIRST_PAGE, nextPage, pagingText, previousPage, type CursorStack } from '../../ui/pagingStack';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { usePageState } from '../../workspace/workspaceContext';
import { useAccountList } from '../accountQueries';
import { filtersKey, listParameters, NO_FILTERS } from '../listParameters';

const SEARCH_DELAY_MS = 250;

type FilterChoice = keyof typeof NO_FILTERS;

function useAppliedSearch(text: string): string {
  return useDebouncedValue(text.trim(), SEARCH_DELAY_MS);
}

function groupTitle(selectedGroup: string | null, groupName: (id: string) => string | undefined): string {
  if (selectedGroup === null) return '全部账号';
  if (selectedGroup === 'ungrouped') return '未分组';
  return groupName(selectedGroup) ?? '账号';
}

export function useAccountListing() {
  const pageState = usePageState();
  const { selectedGroup, showArchived, accountSearch } = pageState;
  const tree = useGroupTree();
  const search = useAppliedSearch(accountSearch);
  const [choices, setChoices] = useState(NO_FILTERS);

  const filters = { ...choices, archived: showArchived, search };
  const key = filtersKey(filters, selectedGroup);
  const [paging, setPaging] = useState<{ key: string; stack: CursorStack }>({ key, stack: FIRST_PAGE });
  // Any change of filters, search or group starts again at the first page,
  // also when the filters later return to earlier values.
  if (paging.key !== key) setPaging({ key, stack: FIRST_PAGE });
  const stack = paging.key === key ? paging.stack : FIRST_PAGE;
  const list = useAccountList(listParameters(filters, selectedGroup, currentCursor(stack)));

  const setChoice = (field: FilterChoice, value: string) => setChoices((current) => ({ ...current, [field]: value }));
  const total = list.data?.total ?? 0;

  return {
    selectedGroup,
    showArchived,
    accountSearch,
    setAccountSearch: pageState.setAccountSearch,
    choices,
    setChoice,
    toggleArchived: () => {
      setChoice('state', '');
      pageState.setShowArchived(!showArchived);
    },
    title: groupTitle(selectedGroup, (id) => findGroup(tree.data ?? [], id)?.name),
    list,
    items: list.data?.items ?? [],
    filtered: search !== '' || Object.values(choices).some(Boolean),
    paging: {
      text: pagingText(stack, total),
      canGoBack: stack.length > 1,
      previous: () => setPaging({ key, stack: previousPage(stack) }),
      next: () => setPaging({ key, stack: nextPage(stack, list.data?.nextCursor) }),
    },
  };
}
