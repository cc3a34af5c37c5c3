// An on/off switch: a checkbox with the switch role, drawn as a track and knob.
import './Switch.css';

export interface SwitchProps {
  /** The accessible name. */
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  /** The tooltip. */
  title?: string;
  /** A visible text after the switch. */
  children?: string;
}

export function Switch({ label, checked, onChange, disabled = false, title, children }: SwitchProps) {
  return (
    <label className="switch" title={title}>
      <input
        type="checkbox"
        role="switch"
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="switch-track" aria-hidden="true" />
      {children ? <span className="switch-text">{children}</span> : null}
    </label>
  );
}
