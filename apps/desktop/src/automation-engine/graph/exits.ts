// The five exits a node can leave by, with their labels in the node form and
// on the canvas.

export const EXIT_NAMES = ['success', 'true', 'false', 'body', 'done'] as const;
export type ExitName = (typeof EXIT_NAMES)[number];

export const EXIT_FORM_LABELS: Readonly<Record<ExitName, string>> = {
  success: '下一步',
  true: '满足条件时',
  false: '不满足条件时',
  body: '循环步骤',
  done: '完成后',
};

/** Canvas labels; the "success" edge is drawn unlabelled. */
export const EXIT_CANVAS_LABELS: Readonly<Record<ExitName, string>> = {
  success: '下一步',
  true: '满足',
  false: '否则',
  body: '循环',
  done: '完成',
};

/** The target of a node's exit, or null when the exit is absent or "". */
export function exitTarget(next: Record<string, string> | undefined, exit: string): string | null {
  const target = next?.[exit];
  return typeof target === 'string' && target !== '' ? target : null;
}
