/**
 * An identifier as one segment of a service path: percent-encoded so that "/",
 * "?", "#" and "%" cannot change which endpoint is asked. The dot segments "."
 * and ".." (and the empty segment) would still climb or collapse the path after
 * encoding, so they are refused outright.
 */
export function pathSegment(id: string): string {
  if (id === '' || id === '.' || id === '..') throw new Error('请求地址无效');
  return encodeURIComponent(id);
}
