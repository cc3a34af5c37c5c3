// What other areas use of the platform catalogue: the records and lookup, the
// catalogue query, the icon, the picker (form and filter mode) and the page.
export { lookupPlatform, UNIVERSAL_PLATFORM, type Platform } from '../api/records/platformCatalog';
export { usePlatformCatalog, catalogKey } from './catalogQueries';
export { PlatformIcon } from './PlatformIcon';
export { PlatformPicker, PlatformFilter, type PlatformPickerProps } from './PlatformPicker';
export { PlatformCatalogPage } from './PlatformCatalogPage';
