// The rename dialog's rules for a media name.

export const NAME_REFUSAL = '名称不能包含路径分隔符或控制字符';
export const MEDIA_NAME_LIMIT = 200;

// "/", "\", and the control characters (Cc: U+0000–U+001F and U+007F–U+009F).
const UNSAFE = /[/\\\p{Cc}]/u;

/** Whether "保存名称" may be pressed: a trimmed name that is not empty and not the current one. */
export function renameAllowed(typed: string, current: string): boolean {
  const name = typed.trim();
  return name !== '' && name !== current;
}

/** The refusal of a trimmed name, or null. */
export function renameRefusal(typed: string): string | null {
  const name = typed.trim();
  return name === '.' || name === '..' || UNSAFE.test(name) ? NAME_REFUSAL : null;
}

/** The part of the name the field selects on open: before the last ".", else all of it. */
export function stemRange(name: string): [number, number] {
  const dot = name.lastIndexOf('.');
  return [0, dot > 0 ? dot : name.length];
}
