// The rows of the workbench's account list: only those near the view are
// drawn (a list of thousands of accounts costs what its view holds, and the
// row holding the focus stays drawn), and a row is drawn again only when what
// it shows changed.
import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';

import { ActionMenu, type MenuAction } from '../../ui/ActionMenu';
import { drawnWith, measuredRow, windowedItems } from '../../ui/windowedList';
import type { Account } from '../../api/records/accountRecord';
import type { EntryView } from './entryView';
import type { ViewAction } from './workbenchView';

export interface RowActions {
  start(account: Account): void;
  cancel(account: Account): void;
  stop(account: Account): void;
  show(account: Account): void;
}

/** Rows drawn beyond each edge of the view, so a short scroll or a Tab finds its row drawn. */
const OVERSCAN_ROWS = 6;
/** A row's height before it is drawn and measured: the name's line and the state's, 8 px above and below. */
const rowHeightGuess = () => 56;
/** The list's view before it is measured. */
const VIEW_GUESS = { width: 0, height: 800 };

interface RowProps {
  index: number;
  measure(row: HTMLLIElement | null): void;
  account: Account;
  view: EntryView;
  shown: boolean;
  controlled: boolean;
  dispatch(action: ViewAction): void;
  actions: RowActions;
  onFocus(accountId: string): void;
}

const AccountRow = memo(function AccountRow({ index, measure, account, view, shown, controlled, dispatch, actions, onFocus }: RowProps) {
  const name = account.displayName;
  const menu: MenuAction[] = [];
  if (view.waiting) menu.push({ label: '取消等待', onSelect: () => actions.cancel(account), disabled: view.busy });
  if (view.canStart) menu.push({ label: '云端启动', onSelect: () => actions.start(account) });
  menu.push({ label: '查看画面', onSelect: () => actions.show(account) });
  if (view.controlledHere) menu.push({ label: '停止并保存', onSelect: () => actions.stop(account), danger: true, disabled: view.busy });
  return (
    <li className="remote-row" data-index={index} ref={measure} onFocus={() => onFocus(account.id)}>
      <input
        type="checkbox"
        checked={shown}
        aria-label={`显示 ${name} 的画面`}
        onChange={() => dispatch({ type: 'toggle', id: account.id })}
      />
      <div className="remote-row-text">
        <button type="button" className="remote-row-name" onClick={() => dispatch({ type: 'select', id: account.id })}>
          {name}
        </button>
        <span className="remote-row-sub">
          <span className={`remote-dot remote-dot-${view.tone}`} aria-hidden="true" />
          {view.label} · {account.platform}
          {controlled ? <span className="remote-row-controlled">正在控制</span> : null}
        </span>
        {view.error ? <span className="remote-row-error">{view.error}</span> : null}
      </div>
      <ActionMenu label={`${name} 的云端操作`} actions={menu} />
    </li>
  );
});

export interface RemoteRowsProps {
  accounts: readonly Account[];
  viewOf(account: Account): EntryView;
  shown: ReadonlySet<string>;
  controlled: string | null;
  dispatch(action: ViewAction): void;
  actions: RowActions;
}

export function RemoteRows({ accounts, viewOf, shown, controlled, dispatch, actions }: RemoteRowsProps) {
  const listRef = useRef<HTMLUListElement>(null);
  // The account whose row last had the focus: drawn wherever the view is.
  const [focused, setFocused] = useState<string | null>(null);
  const kept = useMemo(() => (focused === null ? null : accounts.findIndex((account) => account.id === focused)), [accounts, focused]);
  const rangeExtractor = useMemo(() => drawnWith(kept), [kept]);
  // A row keeps its measured height by its account while the filters change the list.
  const rowKey = useCallback((index: number) => accounts[index].id, [accounts]);
  const list = useVirtualizer({
    count: accounts.length,
    getScrollElement: () => listRef.current,
    estimateSize: rowHeightGuess,
    getItemKey: rowKey,
    measureElement: measuredRow,
    initialRect: VIEW_GUESS,
    overscan: OVERSCAN_ROWS,
    rangeExtractor,
  });
  return (
    <ul className="remote-rows" ref={listRef}>
      {windowedItems(list.getVirtualItems(), list.getTotalSize(), (index) => {
        const account = accounts[index];
        return (
          <AccountRow
            key={account.id}
            index={index}
            measure={list.measureElement}
            account={account}
            view={viewOf(account)}
            shown={shown.has(account.id)}
            controlled={controlled === account.id}
            dispatch={dispatch}
            actions={actions}
            onFocus={setFocused}
          />
        );
      })}
    </ul>
  );
}
