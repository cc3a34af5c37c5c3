// The inline name input of the group tree: Enter saves (not while an input
// method composes), Escape cancels, leaving saves a non-empty name and
// cancels an empty one. A save in flight blocks a second one.
import { useEffect, useRef, useState } from 'react';

export interface GroupNameInputProps {
  initial: string;
  placeholder: string;
  depth: number;
  error: string | null;
  onSave(name: string): Promise<unknown>;
  onCancel(): void;
}

export function GroupNameInput({ initial, placeholder, depth, error, onSave, onCancel }: GroupNameInputProps) {
  const [name, setName] = useState(initial);
  const saving = useRef(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const save = async () => {
    if (saving.current) return;
    if (!name.trim()) {
      onCancel();
      return;
    }
    saving.current = true;
    try {
      await onSave(name.trim());
    } catch {
      // the error shows under the input
    } finally {
      saving.current = false;
    }
  };

  return (
    <div className="group-edit" style={{ paddingLeft: 8 + depth * 20 }}>
      <input
        ref={input}
        className="input group-edit-input"
        value={name}
        placeholder={placeholder}
        aria-label={placeholder}
        maxLength={80}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
            event.preventDefault();
            void save();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            onCancel();
          }
        }}
        onBlur={() => void save()}
      />
      {error ? (
        <p className="group-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
