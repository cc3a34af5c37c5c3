// A group of radio choices shown as cards: a legend, and per choice its label
// with an optional description.
import { useId, type ReactNode } from 'react';

export interface Choice<V extends string> {
  value: V;
  label: string;
  description?: string;
  disabled?: boolean;
}

export interface ChoiceCardsProps<V extends string> {
  legend: string;
  value: V;
  choices: readonly Choice<V>[];
  onChange(value: V): void;
  disabled?: boolean;
  /** Below the cards, inside the group. */
  children?: ReactNode;
}

export function ChoiceCards<V extends string>({ legend, value, choices, onChange, disabled, children }: ChoiceCardsProps<V>) {
  const name = useId();
  return (
    <fieldset className="task-choices" disabled={disabled}>
      <legend className="field-label">{legend}</legend>
      {choices.map((choice) => (
        <label key={choice.value} className={`task-choice${value === choice.value ? ' is-chosen' : ''}${choice.disabled ? ' is-off' : ''}`}>
          <input
            type="radio"
            name={name}
            value={choice.value}
            checked={value === choice.value}
            disabled={choice.disabled}
            onChange={() => onChange(choice.value)}
          />
          <span className="task-choice-label">{choice.label}</span>
          {choice.description ? <span className="task-choice-description">{choice.description}</span> : null}
        </label>
      ))}
      {children}
    </fieldset>
  );
}
