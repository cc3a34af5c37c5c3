// The list's pages as a stack of cursors: the first page's cursor is empty,
// "next" pushes the answer's nextCursor, "previous" steps back, and any
// change of filters starts again from the first page.

export type CursorStack = readonly string[];

export const FIRST_PAGE: CursorStack = [''];
export const PAGE_SIZE = 30;

export const currentCursor = (stack: CursorStack): string => stack[stack.length - 1] ?? '';

export function nextPage(stack: CursorStack, nextCursor: string | null | undefined): CursorStack {
  return nextCursor ? [...stack, nextCursor] : stack;
}

export function previousPage(stack: CursorStack): CursorStack {
  return stack.length > 1 ? stack.slice(0, -1) : stack;
}

/** "第 page / pages 页" when the total exceeds one page, else null. */
export function pagingText(stack: CursorStack, total: number, size: number = PAGE_SIZE): string | null {
  if (total <= size) return null;
  const pages = Math.max(1, Math.ceil(total / size));
  return `第 ${stack.length} / ${pages} 页`;
}
