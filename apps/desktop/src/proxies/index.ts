// What other areas use of proxies: the records, the query, the local test,
// the connection record and the exit-IP check. Its page is in pages.ts.
export { proxyConnection, type ProxyRecord, type ProxyView, type HealthStatus } from '../api/records/proxyRecord';
export { proxyHealthMarks } from './healthMarks';
export { useProxiesQuery, PROXIES_QUERY_KEY } from './proxyQueries';
export { checkProxyFromDevice, PROXY_CHECK_DESKTOP_ONLY, PROXY_CHECK_FAILED } from './connectivityCheck';
export { checkDirectExitIp, checkExitIpThrough, type ExitIpResult } from './exitIp';
