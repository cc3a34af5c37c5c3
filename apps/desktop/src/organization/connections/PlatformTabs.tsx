// The platform area's tab row: one button per tab, the current one marked.
export function PlatformTabs<T extends string>({
  label,
  tabs,
  current,
  onSelect,
}: {
  label: string;
  tabs: readonly (readonly [T, string])[];
  current: T;
  onSelect: (tab: T) => void;
}) {
  return (
    <div className="pc-tabs" role="tablist" aria-label={label}>
      {tabs.map(([value, text]) => (
        <button
          key={value}
          type="button"
          role="tab"
          aria-selected={current === value}
          className={current === value ? 'page-tab is-current' : 'page-tab'}
          onClick={() => onSelect(value)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
