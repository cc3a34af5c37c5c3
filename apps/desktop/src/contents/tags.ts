// Tags and hashtags as the editor takes them: one text, split at commas (both
// widths) and line breaks.

const SEPARATORS = /[,，\r\n]/;

function unique(parts: string[]): string[] {
  return [...new Set(parts)];
}

/** Internal tags: parts trimmed, empty ones dropped, the first of equal ones kept. */
export function parseTags(text: string): string[] {
  return unique(
    text
      .split(SEPARATORS)
      .map((part) => part.trim())
      .filter(Boolean),
  );
}

/** Hashtags: as tags, with leading "#" characters removed before equal ones are dropped. */
export function parseHashtags(text: string): string[] {
  return unique(
    text
      .split(SEPARATORS)
      .map((part) => part.trim().replace(/^#+/, '').trim())
      .filter(Boolean),
  );
}

/** A stored list as the editor shows it. */
export function joinTags(list: readonly string[]): string {
  return list.join('，');
}
