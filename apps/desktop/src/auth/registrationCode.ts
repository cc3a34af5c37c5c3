// The e-mailed registration code of a new team: which address a code belongs
// to, what the code field and its button show, and when the form may be sent.

export interface CodeRecord {
  /** The trimmed lower-case address the code was sent to; "" for none. */
  email: string;
  token: string;
  /** What the user typed: at most six digits. */
  code: string;
  expiresAt: string;
}

export const EMPTY_CODE_RECORD: CodeRecord = { email: '', token: '', code: '', expiresAt: '' };

/** The address a code is asked for and matched against: trimmed, lower case. */
export function codeAddress(email: string): string {
  return email.trim().toLowerCase();
}

/** Characters other than blanks and "@", "@", then such characters with a "." not at either end. */
export function isCodeAddress(address: string): boolean {
  return /^[^\s@]+@(?!\.)[^\s@]*\.[^\s@]*$/.test(address) && !address.endsWith('.');
}

export function belongsTo(record: CodeRecord, email: string): boolean {
  return record.email !== '' && record.email === codeAddress(email);
}

/** The record after the user typed `input` into the code field while the e-mail field holds `email`. */
export function typeCode(record: CodeRecord, email: string, input: string): CodeRecord {
  const code = input.replace(/\D/g, '').slice(0, 6);
  return belongsTo(record, email) ? { ...record, code } : { ...EMPTY_CODE_RECORD, code };
}

export function sendButtonLabel(state: { sending: boolean; coolDown: number; record: CodeRecord; email: string }): string {
  if (state.sending) return '发送中…';
  if (state.coolDown > 0) return `${state.coolDown} 秒后重发`;
  return belongsTo(state.record, state.email) && state.record.token ? '重新发送' : '发送验证码';
}

/** Seconds left of a cool-down that ends at `endsAt` (ms), rounded up. */
export function coolDownSeconds(endsAt: number, now: number): number {
  return Math.max(0, Math.ceil((endsAt - now) / 1000));
}

export interface RegisterFields {
  displayName: string;
  organizationName: string;
  email: string;
  password: string;
}

export const MISSING_EMAIL = '请填写邮箱';
export const SHORT_PASSWORD = '密码至少需要 8 个字符';
export const INVALID_EMAIL = '请输入有效的邮箱地址';

/** Why the sign-in form cannot be sent yet, or null when it can. */
export function signInBlocker(email: string, password: string): string | null {
  if (email.trim() === '') return MISSING_EMAIL;
  // Something on either side of one "@": the service decides the rest.
  if (!/^[^\s@]+@[^\s@]+$/.test(email.trim())) return INVALID_EMAIL;
  if ([...password].length < 8) return SHORT_PASSWORD;
  return null;
}

/** Why the team registration cannot be sent yet (the first missing field, in form order), or null when it can. */
export function registerBlocker(fields: RegisterFields, record: CodeRecord): string | null {
  if (fields.displayName.trim() === '') return '请填写姓名';
  if (fields.organizationName.trim() === '') return '请填写团队名称';
  if (fields.email.trim() === '') return MISSING_EMAIL;
  if (!belongsTo(record, fields.email) || record.token === '') return '请先向这个邮箱发送验证码';
  if (!/^\d{6}$/.test(record.code)) return '请填写 6 位验证码';
  return signInBlocker(fields.email, fields.password);
}

/**
 * The registration body. The address is the one the code was issued for, not
 * the text as typed: blanks or capitals would otherwise create an account
 * under an address other than the proven one.
 */
export function registerBody(fields: RegisterFields, record: CodeRecord) {
  return {
    displayName: fields.displayName.trim(),
    email: record.email,
    password: fields.password,
    organizationName: fields.organizationName.trim(),
    registrationToken: record.token,
    verificationCode: record.code,
  };
}
