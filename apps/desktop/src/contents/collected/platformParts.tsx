// The platform pieces the collected views use: the filter over the platform
// catalogue and a platform's name as the catalogue shows it.
import { Select } from "../../ui/Select";

export function PlatformFilter({ value, onChange, label }: { value: string; onChange(value: string): void; label: string }) {
  const options = [{ value: "", label: "全部平台" }, ...(value ? [{ value, label: value }] : [])];
  return <Select ariaLabel={label} compact value={value} options={options} onChange={onChange} />;
}

export function PlatformName({ name }: { name: string }) {
  return <span className="collected-platform">{name}</span>;
}
