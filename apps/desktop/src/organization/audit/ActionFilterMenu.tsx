// The "操作类型" filter: a searchable panel of action groups, each opening a
// side panel with its actions. Choosing a group selects the whole group,
// choosing an action selects that action.
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';

import { ChevronDownIcon } from '../../ui/icons';
import { SearchField } from '../../ui/SearchField';
import { useDismissOutside } from '../../ui/useDismissOutside';
import { filterButtonText, matchGroups, sidePanelTop, type GroupMatch } from './auditActions';

export interface ActionFilterMenuProps {
  value: string;
  onChange(value: string): void;
}

export function ActionFilterMenu({ value, onChange }: ActionFilterMenuProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [active, setActive] = useState<string | null>(null);
  const [sideStyle, setSideStyle] = useState<CSSProperties>({ visibility: 'hidden' });
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const sideRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const panelId = useId();
  const matches = matchGroups(search);
  const activeMatch = matches.find((match) => match.group.value === active) ?? null;

  const close = (focusButton: boolean) => {
    setOpen(false);
    setSearch('');
    setActive(null);
    if (focusButton) buttonRef.current?.focus();
  };

  const choose = (chosen: string) => {
    onChange(chosen);
    close(true);
  };

  useEffect(() => {
    if (open) searchRef.current?.focus();
  }, [open]);
  useDismissOutside(open, rootRef, () => close(false));

  // The side panel sits level with its group, inside the window, never above the panel.
  const activeCount = activeMatch?.actions.length ?? 0;
  useLayoutEffect(() => {
    if (!active || !panelRef.current) return;
    const row = panelRef.current.querySelector<HTMLElement>(`[data-group="${active}"]`);
    if (!row) return;
    const panel = panelRef.current.getBoundingClientRect();
    const top = sidePanelTop(row.getBoundingClientRect().top, panel.top, activeCount, window.innerHeight);
    setSideStyle({ position: 'fixed', top, left: panel.right + 4 });
  }, [active, activeCount, search]);

  const groupButtons = () => Array.from(panelRef.current?.querySelectorAll<HTMLButtonElement>('[data-entry]') ?? []);
  const actionButtons = () => Array.from(sideRef.current?.querySelectorAll<HTMLButtonElement>('button') ?? []);

  const moveAmong = (list: HTMLButtonElement[], step: 1 | -1) => {
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    list[(at + step + list.length) % list.length]?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    const inSide = sideRef.current?.contains(target) ?? false;
    if (event.key === 'Escape') {
      event.preventDefault();
      close(true);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      if (target === searchRef.current) {
        if (step === 1) groupButtons()[0]?.focus();
      } else moveAmong(inSide ? actionButtons() : groupButtons(), step);
    } else if (event.key === 'ArrowRight' && target.dataset.group) {
      event.preventDefault();
      setActive(target.dataset.group);
      requestAnimationFrame(() => actionButtons()[0]?.focus());
    } else if (event.key === 'ArrowLeft' && inSide && active) {
      event.preventDefault();
      panelRef.current?.querySelector<HTMLButtonElement>(`[data-group="${active}"]`)?.focus();
    }
  };

  return (
    <div className="audit-filter" ref={rootRef} onKeyDown={open ? onKeyDown : undefined}>
      <span className="field-label" id={`${panelId}-label`}>
        操作类型
      </span>
      <button
        ref={buttonRef}
        type="button"
        className="btn audit-filter-button"
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-labelledby={`${panelId}-label ${panelId}-value`}
        onClick={() => (open ? close(false) : setOpen(true))}
        onKeyDown={(event) => {
          if (!open && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span id={`${panelId}-value`}>{filterButtonText(value)}</span>
        <ChevronDownIcon />
      </button>
      {open ? (
        <div className="audit-filter-panel" ref={panelRef} role="dialog" aria-label="操作类型">
          <SearchField
            ref={searchRef}
            className="audit-filter-search"
            value={search}
            placeholder="搜索分组或操作"
            onChange={(text) => {
              setSearch(text);
              setActive(null);
            }}
          />
          <div className="audit-filter-groups">
            {search.trim() === '' ? (
              <button type="button" data-entry className="audit-filter-entry" aria-pressed={value === ''} onClick={() => choose('')}>
                全部操作
              </button>
            ) : null}
            {matches.map((match) => (
              <GroupEntry
                key={match.group.value}
                match={match}
                searching={search.trim() !== ''}
                chosen={value === match.group.value}
                active={active === match.group.value}
                onActivate={() => setActive(match.group.value)}
                onChoose={() => choose(match.group.value)}
              />
            ))}
            {matches.length === 0 ? <p className="audit-filter-empty">没有匹配的分组或操作</p> : null}
          </div>
          {activeMatch ? (
            <div className="audit-filter-side" ref={sideRef} style={sideStyle} role="group" aria-label={activeMatch.group.title}>
              {activeMatch.actions.map(({ action, label }) => (
                <button
                  key={action}
                  type="button"
                  className="audit-filter-entry"
                  aria-pressed={value === action}
                  onClick={() => choose(action)}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

interface GroupEntryProps {
  match: GroupMatch;
  searching: boolean;
  chosen: boolean;
  active: boolean;
  onActivate(): void;
  onChoose(): void;
}

function GroupEntry({ match, searching, chosen, active, onActivate, onChoose }: GroupEntryProps) {
  return (
    <button
      type="button"
      data-entry
      data-group={match.group.value}
      className={active ? 'audit-filter-entry audit-filter-entry-active' : 'audit-filter-entry'}
      aria-pressed={chosen}
      aria-expanded={active}
      onPointerEnter={onActivate}
      onFocus={onActivate}
      onClick={onChoose}
    >
      <span className="audit-filter-title">{match.group.title}</span>
      <span className="audit-filter-detail">
        {searching ? match.actions.map((a) => a.label).join('、') : `${match.group.actions.length} 项操作`}
      </span>
    </button>
  );
}
