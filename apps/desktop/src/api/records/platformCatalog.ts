// The platform catalogue's records and the rules the picker and the dialog
// follow: lookup by name, the picker's options, what may be saved.
import { boolean, itemsOf, readWith, record, text, texts, z } from '../read';

export interface Platform {
  name: string;
  /** "media:" + a media id, an http(s) address, or empty. */
  icon: string;
  url: string;
  recommended: boolean;
  aliases: string[];
}

/** Scripts not tied to any platform; never a catalogue entry. */
export const UNIVERSAL_PLATFORM = '通用';
export const ALL_PLATFORMS = 'all';

export const NAME_LIMIT = 80;
export const URL_LIMIT = 2048;

const same = (a: string, b: string) => a.toLocaleLowerCase() === b.toLocaleLowerCase();

/** The first platform named `name` (any case), else the first with it among its aliases. */
export function lookupPlatform(catalog: readonly Platform[], name: string): Platform | null {
  return (
    catalog.find((platform) => same(platform.name, name)) ??
    catalog.find((platform) => (platform.aliases ?? []).some((alias) => same(alias, name))) ??
    null
  );
}

/** Whether a text is an http: or https: address. */
export function isWebAddress(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** A start address may be saved when it is empty or an http(s) address, at most 2048 characters. */
export function isSavableUrl(url: string): boolean {
  const trimmed = url.trim();
  return trimmed.length <= URL_LIMIT && (trimmed === '' || isWebAddress(trimmed));
}

export interface PlatformOptionData {
  value: string;
  label: string;
  /** The catalogue entry's icon text, when it has one. */
  icon?: string;
  description?: string;
}

export interface PickerInputs {
  value: string;
  mode: 'form' | 'filter';
  includeUniversal?: boolean;
  extraNames?: readonly string[];
}

const collator = new Intl.Collator('zh-CN');

/**
 * The picker's options: "全部平台" first in filter mode; "通用" when asked for
 * or chosen; then the current value, the catalogue names and the extra names,
 * without empty texts, "all" in filter mode and "通用", one per name ignoring
 * case (the first written form wins), in Chinese collation order, each with
 * its catalogue icon and its address as the description.
 */
export function pickerOptions(catalog: readonly Platform[], inputs: PickerInputs): PlatformOptionData[] {
  const options: PlatformOptionData[] = [];
  if (inputs.mode === 'filter') options.push({ value: ALL_PLATFORMS, label: '全部平台' });
  if (inputs.includeUniversal || inputs.value === UNIVERSAL_PLATFORM) {
    options.push({ value: UNIVERSAL_PLATFORM, label: UNIVERSAL_PLATFORM });
  }
  const seen = new Set<string>();
  const names: string[] = [];
  for (const name of [inputs.value, ...catalog.map((platform) => platform.name), ...(inputs.extraNames ?? [])]) {
    const key = name.toLocaleLowerCase();
    if (!name || name === UNIVERSAL_PLATFORM || (inputs.mode === 'filter' && name === ALL_PLATFORMS) || seen.has(key)) continue;
    seen.add(key);
    names.push(name);
  }
  names.sort(collator.compare);
  for (const name of names) {
    const entry = lookupPlatform(catalog, name);
    options.push({
      value: name,
      label: name,
      ...(entry?.icon ? { icon: entry.icon } : {}),
      ...(entry?.url ? { description: entry.url } : {}),
    });
  }
  return options;
}

/** The filter adapter's shown value: the catalogue's spelling of the filter, the filter itself, or "all". */
export function filterShownValue(catalog: readonly Platform[], filter: string): string {
  if (!filter) return ALL_PLATFORMS;
  return lookupPlatform(catalog, filter)?.name ?? filter;
}

/** The filter adapter's report: "all" becomes the empty filter. */
export function filterFromChoice(choice: string): string {
  return choice === ALL_PLATFORMS ? '' : choice;
}

/** The cached catalogue after a save: the entries with other names, then the saved one. */
export function withSaved(catalog: readonly Platform[], saved: Platform): Platform[] {
  return [...catalog.filter((platform) => !same(platform.name, saved.name)), saved];
}

export const ICON_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/webp'];
export const ICON_MAX_BYTES = 2 * 1024 * 1024;
export const ICON_REFUSED = '请选择 PNG、JPG 或 WebP 图片，大小不超过 2 MB';

/** Whether a file may become a platform icon: PNG, JPEG or WebP, 1 byte to 2 MiB. */
export function acceptableIcon(file: { type: string; size: number }): boolean {
  return ICON_TYPES.includes(file.type) && file.size >= 1 && file.size <= ICON_MAX_BYTES;
}

/** What the catalogue dialog saves: the name, icon and start address, trimmed. */
export interface PlatformBody {
  name: string;
  icon: string;
  url: string;
}

const platformSchema = record({ name: z.string(), icon: text(), url: text(), recommended: boolean(false), aliases: texts() });

/** The catalogue of a {"items": [...]} answer: entries without a name are dropped, the rest completed. */
export const readPlatformCatalog = (answer: unknown): { items: Platform[] } => itemsOf(platformSchema).parse(answer);

/** A saved entry; an answer without a name is refused. */
export const readPlatform = (answer: unknown): Platform => readWith(platformSchema, answer, '平台');
