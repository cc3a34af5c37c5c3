// The editor's fields, what each accepts as typed, when saving is possible
// and the body a save sends.
import type { ProxyAuthType, ProxyBody, ProxyRecord, ProxyType } from '../api/records/proxyRecord';

export interface ProxyForm {
  type: ProxyType;
  host: string;
  /** Digits only. */
  port: string;
  /** At most two characters. */
  country: string;
  authType: ProxyAuthType;
  username: string;
  password: string;
}

export const EMPTY_PROXY_FORM: ProxyForm = {
  type: 'http',
  host: '',
  port: '',
  country: '',
  authType: 'none',
  username: '',
  password: '',
};

export function formOf(proxy: ProxyRecord): ProxyForm {
  const withCredentials = proxy.authType === 'username_password';
  return {
    type: proxy.type,
    host: proxy.host,
    port: String(proxy.port),
    country: proxy.expectedExit?.country ?? '',
    authType: proxy.authType,
    username: withCredentials ? (proxy.username ?? '') : '',
    password: withCredentials ? (proxy.password ?? '') : '',
  };
}

/** The port field as typed: other characters than digits are dropped. */
export function portInput(text: string): string {
  return text.replace(/\D/g, '');
}

/** The country field as typed: at most two characters. */
export function countryInput(text: string): string {
  return Array.from(text).slice(0, 2).join('');
}

function port(form: ProxyForm): number | null {
  if (!/^\d+$/.test(form.port)) return null;
  const value = Number(form.port);
  return value >= 1 && value <= 65535 ? value : null;
}

/** A host, a port from 1 to 65535, and with authentication a user name and a password. */
export function canSave(form: ProxyForm): boolean {
  if (!form.host.trim() || port(form) === null) return false;
  return form.authType === 'none' || (form.username.trim() !== '' && form.password !== '');
}

/** The body of a create or update (call only when canSave). */
export function proxyBody(form: ProxyForm): ProxyBody {
  const country = form.country.trim().toUpperCase();
  const withCredentials = form.authType === 'username_password';
  return {
    type: form.type,
    host: form.host.trim(),
    port: port(form) ?? 0,
    expectedExit: country ? { country } : null,
    authType: form.authType,
    username: withCredentials ? form.username.trim() : '',
    password: withCredentials ? form.password : '',
  };
}
