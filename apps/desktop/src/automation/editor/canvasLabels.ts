// The canvas component's own labels and tooltips (its controls, the overview
// map, the keyboard hints read to a screen reader), in the editor's language.
import type { AriaLabelConfig } from '@xyflow/react';

const DIRECTIONS: Record<string, string> = { up: '上', down: '下', left: '左', right: '右' };

export const CANVAS_LABELS: AriaLabelConfig = {
  'node.a11yDescription.default': '按 Enter 或空格选中节点，按 Esc 取消。',
  'node.a11yDescription.keyboardDisabled': '按 Enter 或空格选中节点，再用方向键移动节点，按 Esc 取消。',
  'node.a11yDescription.ariaLiveMessage': ({ direction, x, y }) =>
    `已将所选节点向${DIRECTIONS[direction] ?? direction}移动，新位置 x: ${x}，y: ${y}`,
  'edge.a11yDescription.default': '按 Enter 或空格选中连线，按 Esc 取消。',
  'controls.ariaLabel': '画布控制',
  'controls.zoomIn.ariaLabel': '放大',
  'controls.zoomOut.ariaLabel': '缩小',
  'controls.fitView.ariaLabel': '适应画布',
  'controls.interactive.ariaLabel': '锁定或解锁画布',
  'minimap.ariaLabel': '流程图缩略图',
  'handle.ariaLabel': '连接点',
};
