// @vitest-environment node
// What the workbench's view costs at size: its entries told twice, every
// account shown and the list of those not running, for 20,000 accounts once
// against 2,000 accounts ten times. About the same time means the view grows
// with the accounts, not with their square. `make bench` runs it.
import { bench, describe } from 'vitest';

import { anAccount } from '../../testing/records';
import { filterAccounts } from './accountFilter';
import { INITIAL_VIEW, workbenchReducer, type ViewAction } from './workbenchView';

const ids = (count: number) => Array.from({ length: count }, (_, index) => `a${index + 1}`);

function showAndList(count: number): void {
  const all = ids(count);
  const accounts = all.map((id) => anAccount({ id }));
  const actions: ViewAction[] = [
    { type: 'entries', ids: all },
    { type: 'entries', ids: all },
    { type: 'showAll', ids: all },
  ];
  const view = actions.reduce(workbenchReducer, INITIAL_VIEW);
  filterAccounts(accounts, new Map(), { ...view, status: 'idle' }, []);
}

describe('workbench view: 20,000 accounts against ten times 2,000', () => {
  bench('20,000 accounts once', () => showAndList(20_000), { iterations: 5 });
  bench(
    '2,000 accounts ten times',
    () => {
      for (let round = 0; round < 10; round++) showAndList(2_000);
    },
    { iterations: 5 },
  );
});
