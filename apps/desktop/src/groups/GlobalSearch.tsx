// The top bar's search box over accounts, archived accounts, groups, proxies
// and members of the organisation; a chosen result goes to `onChoose`.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';

import { SearchField } from '../ui/SearchField';
import { useDismissOutside } from '../ui/useDismissOutside';
import type { Group } from './groupTree';
import { resultLines, type SearchResult } from './searchSections';
import { useGlobalSearch } from './useGlobalSearch';
import './globalSearch.css';
import { searchShortcutHint } from './searchShortcut';

export interface GlobalSearchProps {
  groups: readonly Group[];
  onChoose(result: SearchResult): void;
}

const resultKey = (result: SearchResult) =>
  `${result.kind}:${result.kind === 'member' ? result.item.userId : result.item.id}:${result.kind === 'account' && result.archived ? 'a' : ''}`;

export function GlobalSearch({ groups, onChoose }: GlobalSearchProps) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const panelId = useId();
  const outcome = useGlobalSearch(text, groups);
  const results = outcome.sections.flatMap((section) => section.results);

  // Cmd+K or Ctrl+K anywhere focuses the box and opens the panel.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        input.current?.focus();
        setOpen(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // A press or the focus outside closes the panel.
  useDismissOutside(open, root, () => setOpen(false), true);

  // A new set of results starts without a highlight.
  useEffect(() => setHighlight(-1), [outcome.sections]);

  const choose = (result: SearchResult) => {
    setText('');
    setOpen(false);
    onChoose(result);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      setOpen(false);
      return;
    }
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setOpen(true);
      if (results.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((current) => (current + step + results.length) % results.length);
      return;
    }
    if (event.key === 'Enter' && highlight >= 0 && results[highlight]) {
      event.preventDefault();
      choose(results[highlight]);
    }
  };

  let index = -1;
  return (
    <div className="global-search" ref={root}>
      <SearchField
        ref={input}
        value={text}
        placeholder="搜索账号、分组、代理或成员"
        aria-expanded={open}
        aria-controls={panelId}
        role="combobox"
        aria-activedescendant={highlight >= 0 ? `${panelId}-${highlight}` : undefined}
        onChange={(typed) => {
          setText(typed);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={onKeyDown}
        onClear={() => {
          setText('');
          input.current?.focus();
        }}
        end={<kbd className="global-search-hint">{searchShortcutHint()}</kbd>}
      />
      {open ? (
        <div className="global-search-panel" id={panelId} role="listbox" aria-label="搜索结果">
          {!outcome.query ? (
            <p className="global-search-note">输入关键词搜索当前组织。支持 ⌘/Ctrl + K 快速打开。</p>
          ) : outcome.searching ? (
            <p className="global-search-note" role="status">
              正在搜索…
            </p>
          ) : outcome.failed ? (
            <p className="global-search-note global-search-failed" role="alert">
              搜索失败，请稍后重试。
            </p>
          ) : results.length === 0 ? (
            <p className="global-search-note">没有找到匹配结果</p>
          ) : (
            outcome.sections.map((section) => (
              <section key={section.kind} className="global-search-section" aria-label={section.title}>
                <h3>
                  {section.title} <span>{section.results.length}</span>
                </h3>
                {section.results.map((result) => {
                  index += 1;
                  const position = index;
                  const [first, second] = resultLines(result);
                  return (
                    <div
                      key={resultKey(result)}
                      id={`${panelId}-${position}`}
                      role="option"
                      aria-selected={position === highlight}
                      className={position === highlight ? 'global-search-result is-active' : 'global-search-result'}
                      onPointerEnter={() => setHighlight(position)}
                      onClick={() => choose(result)}
                    >
                      <span className="global-search-title">{first}</span>
                      <span className="global-search-sub">{second}</span>
                    </div>
                  );
                })}
              </section>
            ))
          )}
        </div>
      ) : null}
    </div>
  );
}
