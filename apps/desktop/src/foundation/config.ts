// Constants of the build, shared with the program's own configuration.
export const APP_VERSION: string = __OSTRELIN_APP_VERSION__;
export const SERVICE_HOST: string = __OSTRELIN_SERVICE_HOST__;
export const DOWNLOADS_SITE: string = __OSTRELIN_DOWNLOADS_SITE__;
/** The organisation service's base address; also handed to shell commands as "apiBaseUrl". */
export const API_BASE_URL = `https://${SERVICE_HOST}/api/v1`;
