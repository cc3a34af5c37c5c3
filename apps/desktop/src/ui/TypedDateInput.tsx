// The labelled text input of a date (or a date and time) typed in the front
// end's own form: the browser's date controls would show their language and
// order instead. The line under it (how to write the text, a warning, a hint)
// describes the input to a screen reader; a line that says the text does not
// read marks the input invalid.
import { useId, type ReactNode } from 'react';

export interface TypedDateLine {
  text: ReactNode;
  /** "alert": the text does not read (the input is invalid); "status": a warning; "hint": a plain hint. */
  kind: 'alert' | 'status' | 'hint';
  className: string;
}

export interface TypedDateInputProps {
  label: string;
  className: string;
  /** The text field's example, as "例如 …". */
  example: string;
  value: string;
  onChange(text: string): void;
  line: TypedDateLine | null;
  disabled?: boolean;
}

export function TypedDateInput({ label, className, example, value, onChange, line, disabled }: TypedDateInputProps) {
  const id = useId();
  const lineId = useId();
  return (
    <div className={className}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="input"
        type="text"
        inputMode="numeric"
        autoComplete="off"
        placeholder={`例如 ${example}`}
        aria-invalid={line?.kind === 'alert'}
        aria-describedby={line ? lineId : undefined}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
      />
      {line ? (
        <p id={lineId} className={line.className} role={line.kind === 'hint' ? undefined : line.kind}>
          {line.text}
        </p>
      ) : null}
    </div>
  );
}
