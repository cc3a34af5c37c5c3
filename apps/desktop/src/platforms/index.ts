// What other areas use of the platform catalogue: the records and lookup, the
// catalogue query, the icon and the picker (form and filter mode). Its page is in pages.ts.
export { lookupPlatform, UNIVERSAL_PLATFORM, type Platform } from '../api/records/platformCatalog';
export { usePlatformCatalog, catalogKey } from './catalogQueries';
export { PlatformIcon } from './PlatformIcon';
export { PlatformPicker, PlatformFilter, type PlatformPickerProps } from './PlatformPicker';
