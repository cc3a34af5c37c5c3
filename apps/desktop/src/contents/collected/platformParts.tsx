// The platform pieces of the collected views, from the platform catalogue:
// the list filter and a platform's name with its icon, looked up by name.
import { lookupPlatform, PlatformFilter as CatalogFilter, PlatformIcon, usePlatformCatalog } from '../../platforms';

export function PlatformFilter({ value, onChange, label }: { value: string; onChange(value: string): void; label: string }) {
  return <CatalogFilter ariaLabel={label} value={value} onChange={onChange} />;
}

/** The catalogue's name and icon for a platform name; a name the catalogue lacks shows as written. */
export function PlatformName({ name }: { name: string }) {
  const catalog = usePlatformCatalog();
  const found = lookupPlatform(catalog.data ?? [], name);
  return (
    <span className="collected-platform">
      <PlatformIcon icon={found?.icon} size={14} />
      {found?.name ?? name}
    </span>
  );
}
