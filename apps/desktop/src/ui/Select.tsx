// The one drop-down selection control of the front end.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { createPortal } from 'react-dom';

import { CheckIcon, ChevronDownIcon, PlusIcon } from './icons';
import { SearchField } from './SearchField';
import { floatingLayer, placementStyle, useFloatingPlacement } from './floating';
import { refreshNativeTooltip } from './nativeTooltip';
import { filterOptions, menuRows, nextEnabled, selectMenuSize, type MenuRow } from './selectModel';
import { drawnWith, measuredRow, windowedItems } from './windowedList';
import './Select.css';

export interface SelectOption<V extends string | number = string> {
  value: V;
  label: string;
  icon?: ReactNode;
  description?: string;
  group?: string;
  disabled?: boolean;
}

export interface SelectAction {
  label: string;
  /** Receives the trimmed search text. */
  onClick: (search: string) => void;
}

export interface SelectProps<V extends string | number = string> {
  /** A visible label; the control is then wrapped with it. */
  label?: ReactNode;
  ariaLabel?: string;
  ariaDescribedBy?: string;
  value: V | null | undefined;
  options: readonly SelectOption<V>[];
  onChange: (value: V) => void;
  placeholder?: string;
  disabled?: boolean;
  compact?: boolean;
  searchable?: boolean;
  searchPlaceholder?: string;
  /** Receives the search text on every change (also the emptying on close). */
  onSearchChange?: (search: string) => void;
  /** An extra entry at the end of the menu. */
  action?: SelectAction;
}

type FocusTarget = 'search' | 'first' | 'last' | 'trigger' | null;

const optionElement = (menu: HTMLElement | null, index: number) =>
  menu?.querySelector<HTMLElement>(`[data-option-index="${index}"]`) ?? null;

/** Above this many options, the menu draws only the lines near its view. */
const WINDOWED_ABOVE = 200;
/** Lines drawn beyond each edge of the view, so a short scroll or an arrow key finds its option drawn. */
const OVERSCAN_ROWS = 8;
/**
 * A line's height before it is drawn and measured: an option's 21 px line
 * and 8 px above and below, a description's 18 px line more; a heading's
 * 18 px line, 8 px above and 4 below.
 */
const OPTION_HEIGHT_GUESS = 37;
const DESCRIPTION_HEIGHT_GUESS = 18;
const HEADING_HEIGHT_GUESS = 30;
/** The menu's view before it is measured: the tallest menu. */
const VIEW_GUESS = { width: 0, height: 320 };
/** The options of a closed menu: none are listed. */
const NOT_LISTED: readonly never[] = [];

function lineHeightGuess(row: MenuRow, options: readonly { description?: string }[]): number {
  if (row.kind === 'group') return HEADING_HEIGHT_GUESS;
  return OPTION_HEIGHT_GUESS + (options[row.index].description ? DESCRIPTION_HEIGHT_GUESS : 0);
}

/**
 * A button showing the selected option's icon and label (or the placeholder,
 * "请选择" by default; while closed, its tooltip is the selected label) that toggles a menu
 * of the options. The menu is placed in the nearest enclosing dialog, else
 * the page body, at a fixed position beside the trigger (floating.ts) that
 * follows resizes and scrolls. Searchable menus filter on label, value, group
 * and description, showing "没有匹配的选项" or "暂无可选项" when none is left.
 * A group heading precedes each option whose group differs from the one
 * before. Choosing an option or the action entry closes the menu and returns
 * the focus to the trigger; the action gets the trimmed search. Keys: Escape
 * closes; Arrow Down / Up open the menu and move between enabled options,
 * wrapping. A pointer press outside the control and its menu closes it.
 * A long menu draws the lines in its view and a few around (and the option
 * holding the focus), headings and options alike, blanks of their height
 * standing for the rest.
 */
export function Select<V extends string | number = string>({
  label,
  ariaLabel,
  ariaDescribedBy,
  value,
  options,
  onChange,
  placeholder = '请选择',
  disabled = false,
  compact = false,
  searchable = false,
  searchPlaceholder = '搜索选项',
  onSearchChange,
  action,
}: SelectProps<V>) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [focusTarget, setFocusTarget] = useState<FocusTarget>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const labelId = useId();
  const valueId = useId();
  const listId = useId();

  const selected = useMemo(() => options.find((option) => option.value === value), [options, value]);
  // The options listed, only while the menu is open: a closed menu costs nothing however long its options.
  const shown = useMemo(
    () => (!open ? NOT_LISTED : searchable ? filterOptions(options, search) : options),
    [open, searchable, options, search],
  );
  const lines = useMemo(() => menuRows(shown), [shown]);
  const [focusRequest, setFocusRequest] = useState<number | null>(null);

  const changeSearch = useCallback(
    (text: string) => {
      setSearch(text);
      onSearchChange?.(text);
    },
    [onSearchChange],
  );

  const close = useCallback(
    (returnFocus: boolean) => {
      setOpen(false);
      if (search !== '') changeSearch('');
      if (returnFocus) setFocusTarget('trigger');
    },
    [search, changeSearch],
  );

  const openMenu = (focus: FocusTarget) => {
    if (disabled) return;
    setOpen(true);
    setFocusTarget(searchable ? 'search' : focus);
  };

  // The open trigger has no title; a tooltip the window queued for the closed
  // one as the pointer arrived is dropped before it can cover the menu.
  useLayoutEffect(() => {
    if (open && triggerRef.current) refreshNativeTooltip(triggerRef.current);
  }, [open]);

  // Position: computed before paint, again on every resize and scroll.
  const placement = useFloatingPlacement(open, triggerRef, (box) => selectMenuSize(box.width, searchable));

  // A long menu, once drawn, is drawn a view at a time, its headings and options alike, each line measured once drawn.
  const windowed = placement !== null && shown.length > WINDOWED_ABOVE;
  // The option that stays drawn, for the options it was kept among.
  const [kept, setKept] = useState<{ rows: readonly SelectOption<V>[]; index: number } | null>(null);
  const keptLine = kept && kept.rows === shown ? lines.rowOfOption[kept.index] : null;
  const keep = useCallback((index: number) => setKept({ rows: shown, index }), [shown]);
  const rangeExtractor = useMemo(() => drawnWith(keptLine ?? null), [keptLine]);
  const estimateSize = useCallback((line: number) => lineHeightGuess(lines.rows[line], shown), [lines, shown]);
  // A line keeps its measured height by its key while the search narrows the options.
  const lineKey = useCallback((line: number) => lines.rows[line].key, [lines]);
  const virtualizer = useVirtualizer({
    count: lines.rows.length,
    enabled: windowed,
    getScrollElement: () => listRef.current,
    estimateSize,
    getItemKey: lineKey,
    measureElement: measuredRow,
    initialRect: VIEW_GUESS,
    overscan: OVERSCAN_ROWS,
    rangeExtractor,
  });

  // A press outside the control and its menu closes the menu.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: Event) => {
      const target = event.target as Node;
      if (rootRef.current?.contains(target) || menuRef.current?.contains(target)) return;
      close(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [open, close]);

  // An option out of a long menu's drawn rows is drawn first, then focused.
  const focusOption = useCallback(
    (index: number) => {
      const element = optionElement(menuRef.current, index);
      if (element) element.focus();
      else {
        keep(index);
        setFocusRequest(index);
      }
    },
    [keep],
  );
  useLayoutEffect(() => {
    if (focusRequest === null) return;
    optionElement(menuRef.current, focusRequest)?.focus();
    setFocusRequest(null);
  }, [focusRequest]);

  // Moves the focus once the menu (or the closed trigger) has rendered: the
  // menu's options wait for its placement.
  useEffect(() => {
    if (!focusTarget) return;
    if (focusTarget === 'trigger') triggerRef.current?.focus();
    else if (focusTarget === 'search') {
      if (!searchRef.current) return;
      searchRef.current.focus();
    } else if (placement) {
      const index = focusTarget === 'first' ? nextEnabled(shown, -1, 1) : nextEnabled(shown, shown.length, -1);
      if (index >= 0) focusOption(index);
    } else return;
    setFocusTarget(null);
  }, [focusTarget, placement, shown, focusOption]);

  const choose = (option: SelectOption<V>) => {
    if (option.disabled) return;
    onChange(option.value);
    close(true);
  };

  const runAction = () => {
    if (!action) return;
    const text = search.trim();
    close(true);
    action.onClick(text);
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === 'Escape' && open) {
      event.preventDefault();
      event.stopPropagation();
      close(false);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      openMenu(event.key === 'ArrowDown' ? 'first' : 'last');
    }
  };

  const onSearchKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      const index = nextEnabled(shown, -1, 1);
      if (index >= 0) focusOption(index);
    }
  };

  const onOptionKeyDown = (event: KeyboardEvent<HTMLElement>, index: number) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const next = nextEnabled(shown, index, event.key === 'ArrowDown' ? 1 : -1);
      if (next >= 0) focusOption(next);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(shown[index]);
    }
  };

  // A windowed menu's lines are measured as they are drawn.
  const measured = (line: number) => (windowed ? { 'data-index': line, ref: virtualizer.measureElement } : {});

  const optionRow = (option: SelectOption<V>, index: number, line: number) => {
    const isSelected = option.value === value;
    return (
      <li
        key={String(option.value)}
        {...measured(line)}
        className="select-option"
        role="option"
        aria-selected={isSelected}
        aria-disabled={option.disabled || undefined}
        aria-setsize={windowed ? shown.length : undefined}
        aria-posinset={windowed ? index + 1 : undefined}
        tabIndex={option.disabled ? undefined : -1}
        data-option-index={index}
        onClick={() => choose(option)}
        onKeyDown={(event) => onOptionKeyDown(event, index)}
        onFocus={windowed ? () => keep(index) : undefined}
      >
        {option.icon ? <span className="select-icon">{option.icon}</span> : null}
        <span className="select-option-text">
          <span className="select-option-label">{option.label}</span>
          {option.description ? <span className="select-option-description">{option.description}</span> : null}
        </span>
        {isSelected ? <CheckIcon className="select-check" /> : null}
      </li>
    );
  };

  const menuLine = (line: number): ReactNode => {
    const row = lines.rows[line];
    if (row.kind === 'option') return optionRow(shown[row.index], row.index, line);
    return (
      <li key={row.key} {...measured(line)} className="select-group" role="presentation">
        {row.label}
      </li>
    );
  };

  const container = open ? floatingLayer(triggerRef.current) : null;
  const empty = searchable && search.trim() !== '' ? '没有匹配的选项' : '暂无可选项';

  const menu =
    open && placement && container
      ? createPortal(
          <div ref={menuRef} className={placement.upward ? 'select-menu select-menu-up' : 'select-menu'} style={placementStyle(placement)}>
            {searchable ? (
              <div className="select-search">
                <SearchField
                  ref={searchRef}
                  value={search}
                  placeholder={searchPlaceholder}
                  aria-controls={listId}
                  onChange={changeSearch}
                  onKeyDown={onSearchKeyDown}
                />
              </div>
            ) : null}
            <ul
              id={listId}
              className="select-list"
              role="listbox"
              ref={listRef}
              aria-label={ariaLabel}
              aria-labelledby={ariaLabel ? undefined : label ? labelId : undefined}
            >
              {shown.length === 0 ? <li className="select-empty">{empty}</li> : null}
              {windowed
                ? windowedItems(virtualizer.getVirtualItems(), virtualizer.getTotalSize(), menuLine)
                : lines.rows.map((_, line) => menuLine(line))}
            </ul>
            {action ? (
              <button type="button" className="select-action" onClick={runAction}>
                <PlusIcon />
                {action.label}
              </button>
            ) : null}
          </div>,
          container,
        )
      : null;

  const trigger = (
    <button
      ref={triggerRef}
      type="button"
      className={compact ? 'select-trigger select-compact' : 'select-trigger'}
      aria-haspopup="listbox"
      aria-expanded={open}
      aria-controls={open ? listId : undefined}
      aria-label={ariaLabel}
      aria-labelledby={!ariaLabel && label ? `${labelId} ${valueId}` : undefined}
      aria-describedby={ariaDescribedBy}
      // The chosen label as the closed trigger's tooltip; none while the
      // menu is open, where it would cover the options.
      title={!open && selected ? selected.label : undefined}
      disabled={disabled}
      onClick={() => (open ? close(false) : openMenu(null))}
      onKeyDown={onTriggerKeyDown}
    >
      {selected?.icon ? <span className="select-icon">{selected.icon}</span> : null}
      <span id={valueId} className={selected ? 'select-value' : 'select-value select-placeholder'}>
        {selected ? selected.label : placeholder}
      </span>
      <ChevronDownIcon className="select-chevron" />
    </button>
  );

  return (
    <div className={label ? 'field select select-labelled' : 'select'} ref={rootRef}>
      {label ? (
        <span id={labelId} className="field-label">
          {label}
        </span>
      ) : null}
      {trigger}
      {menu}
    </div>
  );
}
