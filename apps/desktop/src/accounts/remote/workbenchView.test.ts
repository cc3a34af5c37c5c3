// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { INITIAL_VIEW, workbenchReducer, type ViewAction, type WorkbenchView } from './workbenchView';

const run = (actions: ViewAction[], from: WorkbenchView = INITIAL_VIEW) => actions.reduce(workbenchReducer, from);
const ids = (count: number) => Array.from({ length: count }, (_, index) => `a${index + 1}`);

describe('workbench view', () => {
  it('choosing single moves the primary picture to the front; any layout change returns to page 1 and ends control', () => {
    const view = run([
      { type: 'showAll', ids: ids(8) },
      { type: 'select', id: 'a7' },
      { type: 'control', id: 'a7' },
    ]);
    expect(view.page).toBe(1);
    const single = workbenchReducer(view, { type: 'layout', layout: 'single' });
    expect(single).toMatchObject({ page: 0, controlled: null, layout: 'single' });
    expect(single.shown.slice(0, 2)).toEqual(['a7', 'a1']);
    const four = run(
      [
        { type: 'page', page: 1 },
        { type: 'control', id: 'a1' },
        { type: 'layout', layout: 'four' },
      ],
      single,
    );
    expect(four).toMatchObject({ page: 0, controlled: null });
  });

  it('entries are appended once: a hidden one stays hidden', () => {
    const view = run([
      { type: 'entries', ids: ['a1', 'a2'] },
      { type: 'hide', id: 'a1' },
      { type: 'entries', ids: ['a1', 'a2', 'a3'] },
    ]);
    expect(view.shown).toEqual(['a2', 'a3']);
  });

  it('the open-remote target comes first, selected, on page 1, with the search and status filter cleared', () => {
    const view = run([
      { type: 'showAll', ids: ids(7) },
      { type: 'page', page: 1 },
      { type: 'search', text: '店' },
      { type: 'status', status: 'running' },
      { type: 'group', group: 'g1' },
      { type: 'target', id: 'a6' },
    ]);
    expect(view).toMatchObject({ selected: 'a6', page: 0, search: '', status: 'all', group: 'g1' });
    expect(view.shown[0]).toBe('a6');
  });

  it('hiding the controlled picture ends control', () => {
    expect(
      run([
        { type: 'showAll', ids: ids(2) },
        { type: 'control', id: 'a2' },
        { type: 'toggle', id: 'a2' },
      ]).controlled,
    ).toBeNull();
  });
});
