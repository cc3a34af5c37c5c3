// One field of the node form, drawn from its property schema.
import { useEffect, useState } from 'react';
import type { PropertySchema } from '../../automation-engine';
import { Select } from '../../ui/Select';
import { defaultValue, enumValueLabel, integerFieldValue, isOptionalMember, maxItems, parseJsonObject } from './schemaValues';

export const INVALID_JSON_OBJECT = '请输入有效的 JSON 对象';

export interface SchemaFieldProps {
  schema: PropertySchema;
  value: unknown;
  optional: boolean;
  /** undefined removes the key. */
  onChange: (value: unknown) => void;
}

function JsonObjectField({ schema, value, onChange }: SchemaFieldProps) {
  const [text, setText] = useState(() => (typeof value === 'string' ? value : JSON.stringify(value ?? {}, null, 2)));
  const invalid = !parseJsonObject(text).valid;
  return (
    <label className="graph-field">
      <span>{schema.title ?? '值'}</span>
      <textarea
        rows={5}
        className="graph-mono"
        value={text}
        aria-invalid={invalid}
        data-invalid-json={invalid ? 'true' : undefined}
        onChange={(event) => {
          setText(event.target.value);
          onChange(parseJsonObject(event.target.value).value);
        }}
      />
      {invalid && (
        <span role="alert" className="graph-field-error">
          {INVALID_JSON_OBJECT}
        </span>
      )}
    </label>
  );
}

function ScalarField({ schema, value, optional, onChange }: SchemaFieldProps) {
  const title = schema.title ?? '值';
  const integer = schema.type === 'integer' && !schema.variable;
  const [text, setText] = useState(value === undefined || value === null ? '' : String(value));
  useEffect(() => setText(value === undefined || value === null ? '' : String(value)), [value]);
  return (
    <label className="graph-field">
      <span>{title}</span>
      <input
        type={integer ? 'number' : 'text'}
        min={integer ? schema.minimum : undefined}
        max={integer ? schema.maximum : undefined}
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          if (next === '' && optional) onChange(undefined);
          else onChange(schema.type === 'integer' ? integerFieldValue(next) : next);
        }}
      />
    </label>
  );
}

function ChoiceField({ schema, value, optional, onChange }: SchemaFieldProps) {
  const title = schema.title ?? '值';
  const choices: { key: string; label: string; value: unknown }[] =
    schema.type === 'boolean'
      ? [
          { key: 'true', label: '是', value: true },
          { key: 'false', label: '否', value: false },
        ]
      : (schema.enum ?? []).map((item) => ({ key: String(item), label: enumValueLabel(title, item), value: item }));
  if (optional) choices.unshift({ key: '', label: '默认', value: undefined });
  return (
    <div className="graph-field">
      <Select
        label={title}
        value={value === undefined ? '' : String(value)}
        options={choices.map((choice) => ({ value: choice.key, label: choice.label }))}
        onChange={(key) => onChange(choices.find((choice) => choice.key === key)?.value)}
      />
    </div>
  );
}

function ArrayField({ schema, value, optional, onChange }: SchemaFieldProps) {
  const items = Array.isArray(value) ? value : [];
  const itemSchema = schema.items ?? {};
  return (
    <fieldset className="graph-group">
      <legend>{schema.title ?? '值'}</legend>
      {items.map((item, index) => (
        <div className="graph-array-item" key={index}>
          <SchemaField
            schema={itemSchema}
            value={item}
            optional={false}
            onChange={(next) => onChange(items.map((old, i) => (i === index ? next : old)))}
          />
          <button
            type="button"
            className="btn btn-sm btn-ghost"
            onClick={() => {
              const rest = items.filter((_, i) => i !== index);
              onChange(rest.length === 0 && optional ? undefined : rest);
            }}
          >
            删除此项
          </button>
        </div>
      ))}
      <button
        type="button"
        className="btn btn-sm"
        disabled={items.length >= maxItems(schema)}
        onClick={() => onChange([...items, defaultValue(itemSchema)])}
      >
        添加一项
      </button>
    </fieldset>
  );
}

function ObjectField({ schema, value, optional, onChange }: SchemaFieldProps) {
  const given = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
  // A required object without a value shows its members all the same: filling
  // one in creates the object (an optional one is created by "启用").
  const object = given ?? (optional ? undefined : ({} as Record<string, unknown>));
  return (
    <fieldset className="graph-group">
      <legend>{schema.title ?? '值'}</legend>
      {optional && (
        <label className="graph-check">
          <input
            type="checkbox"
            checked={object !== undefined}
            onChange={(event) => onChange(event.target.checked ? defaultValue(schema) : undefined)}
          />
          启用
        </label>
      )}
      {object &&
        Object.entries(schema.properties ?? {})
          .filter(([, member]) => member.title)
          .map(([key, member]) => (
            <SchemaField
              key={key}
              schema={member}
              value={object[key]}
              optional={isOptionalMember(schema, object, key)}
              onChange={(next) => {
                const copy = { ...object };
                if (next === undefined) delete copy[key];
                else copy[key] = next;
                onChange(copy);
              }}
            />
          ))}
    </fieldset>
  );
}

export function SchemaField(props: SchemaFieldProps) {
  const { schema, value, onChange } = props;
  if (schema.format === 'javascript') {
    return (
      <label className="graph-field">
        <span>{schema.title ?? '值'}</span>
        <textarea
          rows={16}
          className="graph-mono"
          maxLength={schema.maxLength}
          value={typeof value === 'string' ? value : ''}
          onChange={(event) => onChange(event.target.value)}
        />
      </label>
    );
  }
  if (schema.format === 'json') return <JsonObjectField {...props} />;
  if (schema.type === 'object') return <ObjectField {...props} />;
  if (schema.type === 'array') return <ArrayField {...props} />;
  if (schema.type === 'boolean' || schema.enum) return <ChoiceField {...props} />;
  return <ScalarField {...props} />;
}
