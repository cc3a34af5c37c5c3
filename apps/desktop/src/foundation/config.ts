// Constants of the build, shared with the program's own configuration.
import { followService, pageServiceHost } from './serviceHost';

export const APP_VERSION: string = __OSTRELIN_APP_VERSION__;
const BUILT_SERVICE_HOST: string = __OSTRELIN_SERVICE_HOST__;
/** The organisation service's host[:port] (serviceHost.ts: a demo build may run at another port). */
export const SERVICE_HOST: string = pageServiceHost(BUILT_SERVICE_HOST, globalThis.location?.search ?? '');
export const DOWNLOADS_SITE: string = __OSTRELIN_DOWNLOADS_SITE__;
/**
 * The four exit-IP lookup addresses, in the order they are asked. The shell
 * accepts exactly these for lookups through a proxy.
 */
export const LOOKUP_ADDRESSES: readonly string[] = (__OSTRELIN_LOOKUP_ADDRESSES__ as string[]).map((address) =>
  followService(address, BUILT_SERVICE_HOST, SERVICE_HOST),
);
/** The organisation service's base address; also handed to shell commands as "apiBaseUrl". */
export const API_BASE_URL = `https://${SERVICE_HOST}/api/v1`;
