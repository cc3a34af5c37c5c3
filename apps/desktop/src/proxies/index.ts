// What other areas use of proxies: the records, the query, the local test,
// the connection record and the exit-IP check. Its page is in pages.ts.
export { proxyConnection, type ProxyRecord, type ProxyView, type HealthStatus } from '../api/records/proxyRecord';
export { proxyHealthMarks } from './healthMarks';
export { useProxiesQuery, PROXIES_QUERY_KEY } from './proxyQueries';
export { testLocalProxy, LOCAL_TEST_DESKTOP_ONLY, LOCAL_TEST_FAILED } from './localTest';
export { checkDirectExitIp, checkExitIpThrough, type ExitIpResult } from './exitIp';
