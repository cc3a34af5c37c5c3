import { useId, useState } from 'react';

/** A password input with its show/hide button; the label names the input alone. */
export function PasswordField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  autoComplete: string;
  disabled?: boolean;
  maxLength?: number;
}) {
  const [shown, setShown] = useState(false);
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {props.label}
      </label>
      <span className="password-input">
        <input
          id={id}
          className="input"
          type={shown ? 'text' : 'password'}
          autoComplete={props.autoComplete}
          placeholder={props.placeholder}
          value={props.value}
          maxLength={props.maxLength}
          onChange={(event) => props.onChange(event.target.value)}
          disabled={props.disabled}
        />
        <button
          type="button"
          className="btn btn-ghost btn-sm password-toggle"
          aria-pressed={shown}
          onClick={() => setShown((value) => !value)}
        >
          {shown ? '隐藏密码' : '显示密码'}
        </button>
      </span>
    </div>
  );
}

/** A labelled text input. */
export function TextField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  type?: string;
  inputMode?: 'email' | 'text';
  autoComplete?: string;
  disabled?: boolean;
  readOnly?: boolean;
  maxLength?: number;
  autoFocus?: boolean;
  badge?: string;
}) {
  return (
    <label className="field">
      <span className="field-label">
        {props.label}
        {props.badge ? <span className="field-badge">{props.badge}</span> : null}
      </span>
      <input
        className="input"
        type={props.type ?? 'text'}
        inputMode={props.inputMode}
        autoComplete={props.autoComplete}
        placeholder={props.placeholder}
        value={props.value}
        maxLength={props.maxLength}
        onChange={(event) => props.onChange(event.target.value)}
        disabled={props.disabled}
        readOnly={props.readOnly}
        autoFocus={props.autoFocus}
      />
    </label>
  );
}
