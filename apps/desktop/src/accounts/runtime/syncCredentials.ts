// What the shell's profile-data and media commands need to reach the service.
import { API_BASE_URL } from '../../foundation/config';
import { tokenStore } from '../../foundation/storage';

export const NOT_SIGNED_IN_FOR_SYNC = '请先登录，再同步浏览器数据';

export function syncCredentials(): { apiBaseUrl: string; authToken: string } {
  const authToken = tokenStore.read();
  if (authToken === null) throw new Error(NOT_SIGNED_IN_FOR_SYNC);
  return { apiBaseUrl: API_BASE_URL, authToken };
}
