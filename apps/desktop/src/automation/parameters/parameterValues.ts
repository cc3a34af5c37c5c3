// The rules of the task parameter form's values.

/** The file types an asset parameter takes. */
export const ASSET_ACCEPT = 'image/jpeg,image/png,image/gif,image/webp,video/mp4,video/quicktime,video/webm,application/pdf';

export const MAX_ASSET_PARAMETER_BYTES = 20_000_000;

/** Why a picked file cannot be an asset parameter, or null. */
export function assetFileProblem(file: { size: number }): string | null {
  if (file.size <= 0) return '请选择非空文件';
  if (file.size > MAX_ASSET_PARAMETER_BYTES) return '素材文件不能超过 20 MB';
  return null;
}

/** A number field's text as its value: empty is null. */
export function numberValue(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** The boolean chooser's option for a value, and back. */
export function booleanChoice(value: unknown): '' | 'true' | 'false' {
  return value === true ? 'true' : value === false ? 'false' : '';
}

export function booleanFromChoice(choice: string): boolean | null {
  return choice === 'true' ? true : choice === 'false' ? false : null;
}
