// The one search field of the pages: a search box with the magnifier at its
// start and, where the page offers it, a clear button at its end. The page
// keeps the text (and any delay before it applies it); keys, focus and the
// combobox attributes reach the input as they are.
import type { InputHTMLAttributes, ReactNode, Ref } from 'react';

import { CloseIcon, SearchIcon } from './icons';
import './SearchField.css';

type InputAttributes = Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'className' | 'value' | 'onChange' | 'placeholder'>;

export interface SearchFieldProps extends InputAttributes {
  value: string;
  /** Receives the text as typed (also the empty text of a clear). */
  onChange(text: string): void;
  placeholder: string;
  /** The input's accessible name; the placeholder unless given. */
  label?: string;
  /** A clear button "清除搜索" while there is text; it calls this. */
  onClear?: () => void;
  /** What stands at the end of an empty field (a shortcut hint). */
  end?: ReactNode;
  /** The page's own class on the field's box, for where it sits. */
  className?: string;
  ref?: Ref<HTMLInputElement>;
}

export function SearchField({ value, onChange, placeholder, label, onClear, end, className, ref, ...input }: SearchFieldProps) {
  const trailing =
    onClear && value ? (
      <button type="button" className="icon-btn search-field-clear" aria-label="清除搜索" onClick={onClear}>
        <CloseIcon width={14} height={14} />
      </button>
    ) : (
      end
    );
  // A field with a button of its own hides the browser's clear mark, so one shows.
  const classes = ['search-field', onClear || end ? 'search-field-with-end' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <label className={classes}>
      <SearchIcon className="search-field-icon" />
      <input
        {...input}
        ref={ref}
        className="input search-field-input"
        type="search"
        value={value}
        placeholder={placeholder}
        aria-label={label ?? placeholder}
        onChange={(event) => onChange(event.target.value)}
      />
      {trailing ? <span className="search-field-end">{trailing}</span> : null}
    </label>
  );
}
