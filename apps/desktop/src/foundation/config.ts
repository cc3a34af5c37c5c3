// Constants of the build, shared with the program's own configuration.
export const APP_VERSION: string = __OSTRELIN_APP_VERSION__;
export const SERVICE_HOST: string = __OSTRELIN_SERVICE_HOST__;
export const DOWNLOADS_SITE: string = __OSTRELIN_DOWNLOADS_SITE__;
/**
 * The four exit-IP lookup addresses, in the order they are asked. The shell
 * accepts exactly these for lookups through a proxy.
 */
export const LOOKUP_ADDRESSES: readonly string[] = __OSTRELIN_LOOKUP_ADDRESSES__;
/** The organisation service's base address; also handed to shell commands as "apiBaseUrl". */
export const API_BASE_URL = `https://${SERVICE_HOST}/api/v1`;
