// A calendar day typed in the front end's day form ("2026/12/14"): the
// browser's own date control would show its language and order instead. The
// field keeps what is typed; the caller hears of a day only once the text
// reads as one (or is emptied), and a text that does not read says how to
// write it without moving what stands around the field.
import { useState } from 'react';

import { dayText, readTypedDay, typedDay } from '../foundation/dateText';
import { useTimers } from '../foundation/timers';
import './DayField.css';
import { TypedDateInput } from './TypedDateInput';

/** What the text stands for: "" when empty, the calendar date, or undefined when it does not read. */
function reading(text: string): string | undefined {
  return text.trim() === '' ? '' : readTypedDay(text);
}

export function DayField({
  label,
  value,
  onChange,
  className,
}: {
  label: string;
  /** The calendar date "2026-12-14", or "". */
  value: string;
  onChange(date: string): void;
  className?: string;
}) {
  const [text, setText] = useState(() => typedDay(value));
  const [shown, setShown] = useState(value);
  // A day set from outside (the filters cleared) replaces a text that says otherwise.
  if (shown !== value) {
    setShown(value);
    if (reading(text) !== value) setText(typedDay(value));
  }
  const example = dayText(useTimers().now());
  const unreadable = reading(text) === undefined;

  return (
    <TypedDateInput
      label={label}
      className={['field', 'day-field', className ?? ''].filter(Boolean).join(' ')}
      example={example}
      value={text}
      onChange={(typed) => {
        setText(typed);
        const date = reading(typed);
        if (date !== undefined && date !== value) onChange(date);
      }}
      line={unreadable ? { kind: 'alert', className: 'field-error day-field-error', text: `请按“${example}”的格式填写年/月/日` } : null}
    />
  );
}
