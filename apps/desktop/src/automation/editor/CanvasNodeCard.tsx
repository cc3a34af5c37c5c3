// A node's card on the canvas: its label, the entry tag, its type and effect,
// the input handle on the left and a labelled handle per exit on the right.
// The canvas is told where the handles are before it draws the card
// (cardHandles in canvasModel places them as this card does).
import { Handle, Position, type NodeProps } from '@xyflow/react';

import { EXIT_FORM_LABELS, type ExitName } from '../../automation-engine';
import type { CanvasNode } from './canvasModel';

export function CanvasNodeCard({ data, selected }: NodeProps<CanvasNode>) {
  return (
    <div className={'graph-node' + (selected ? ' graph-node-selected' : '')}>
      <Handle type="target" position={Position.Left} />
      <div className="graph-node-label">
        <span className="graph-node-name">{data.label}</span>
        {data.entry && <span className="graph-node-entry">入口</span>}
      </div>
      <div className="graph-node-type">{data.typeLine}</div>
      <div className="graph-node-effect">{data.effect}</div>
      {data.exits.map((exit, index) => (
        <Handle
          key={exit}
          id={exit}
          type="source"
          position={Position.Right}
          style={{ top: `${((index + 1) / (data.exits.length + 1)) * 100}%` }}
          title={EXIT_FORM_LABELS[exit as ExitName] ?? exit}
        />
      ))}
    </div>
  );
}
