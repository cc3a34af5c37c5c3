// The platform picker: a searchable selector of the catalogue's names (form
// mode with the "添加平台" action, filter mode with "全部平台"), and the
// account list's filter adapter on top of it.
import { useMemo, useState } from 'react';

import { useSignedIn } from '../workspace/workspaceContext';
import { Select, type SelectOption } from '../ui/Select';
import { filterFromChoice, filterShownValue, pickerOptions } from '../api/records/platformCatalog';
import { usePlatformCatalog } from './catalogQueries';
import { PlatformDialog } from './PlatformDialog';
import { PlatformIcon } from './PlatformIcon';
import { errorMessage } from '../foundation/errorMessage';
import './platforms.css';

export interface PlatformPickerProps {
  value: string;
  onChange(value: string): void;
  label?: string;
  ariaLabel?: string;
  disabled?: boolean;
  includeUniversal?: boolean;
  mode?: 'form' | 'filter';
  extraNames?: readonly string[];
}

export function PlatformPicker({
  value,
  onChange,
  label,
  ariaLabel,
  disabled,
  includeUniversal,
  mode = 'form',
  extraNames,
}: PlatformPickerProps) {
  const catalog = usePlatformCatalog();
  const { permissions } = useSignedIn();
  const [adding, setAdding] = useState<string | null>(null);
  const options = useMemo<SelectOption[]>(
    () =>
      pickerOptions(catalog.data ?? [], { value, mode, includeUniversal, extraNames }).map((option) => ({
        value: option.value,
        label: option.label,
        description: option.description,
        icon: option.value === 'all' ? undefined : <PlatformIcon icon={option.icon} />,
      })),
    [catalog.data, value, mode, includeUniversal, extraNames],
  );
  const form = mode === 'form';
  if (!form && catalog.isError) {
    // A filter whose names cannot be read says so in its own place, the
    // retry inside it: nothing floats over what lies under the toolbar.
    const failure = errorMessage(catalog.error);
    return (
      <div className="platform-picker platform-picker-filter">
        <button
          type="button"
          className="select-trigger select-compact platform-filter-failed"
          title={failure}
          onClick={() => void catalog.refetch()}
          disabled={catalog.isFetching}
        >
          <span className="select-value" role="alert">
            {failure}
          </span>
          <span className="platform-filter-retry">重试</span>
        </button>
      </div>
    );
  }
  return (
    <div className={form ? 'platform-picker' : 'platform-picker platform-picker-filter'}>
      <Select
        label={form ? (label ?? '平台') : label}
        ariaLabel={form ? ariaLabel : (ariaLabel ?? '筛选平台')}
        value={value}
        options={options}
        onChange={onChange}
        disabled={disabled}
        compact={!form}
        searchable
        placeholder={catalog.isPending ? '正在读取平台…' : '选择平台'}
        searchPlaceholder="搜索平台名称"
        action={form && permissions.operate ? { label: '添加平台', onClick: (search) => setAdding(search) } : undefined}
      />
      {catalog.isError ? (
        <p className="field-error" role="alert">
          {errorMessage(catalog.error)}{' '}
          <button type="button" className="btn btn-sm btn-ghost" onClick={() => void catalog.refetch()}>
            重试
          </button>
        </p>
      ) : null}
      {adding !== null ? (
        <PlatformDialog
          platform={null}
          initialName={adding}
          onClose={() => setAdding(null)}
          onSaved={(name) => {
            setAdding(null);
            onChange(name);
          }}
        />
      ) : null}
    </div>
  );
}

/** The platform filter of a list: "" means every platform. */
export function PlatformFilter({ value, onChange, ariaLabel }: { value: string; onChange(value: string): void; ariaLabel?: string }) {
  const catalog = usePlatformCatalog();
  return (
    <PlatformPicker
      mode="filter"
      ariaLabel={ariaLabel}
      value={filterShownValue(catalog.data ?? [], value)}
      onChange={(choice) => onChange(filterFromChoice(choice))}
    />
  );
}
