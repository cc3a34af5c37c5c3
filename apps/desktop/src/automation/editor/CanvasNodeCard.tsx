// A node's card on the canvas: its label, the entry tag, its type and effect,
// the input handle on the left and a labelled handle per exit on the right.
import { Handle, Position, useUpdateNodeInternals, type NodeProps } from '@xyflow/react';
import { useEffect, useRef } from 'react';

import { EXIT_FORM_LABELS, type ExitName } from '../../automation-engine';
import type { CanvasNode } from './canvasModel';

export function CanvasNodeCard({ id, data, selected }: NodeProps<CanvasNode>) {
  // The canvas measures a node's handles when the card first shows; when its
  // exits change later (the catalogue arrived, the type changed) it must
  // measure again, or the connections from the new handles are never drawn.
  // Asking on the first showing too would measure every card once more, each
  // on its own, which made opening a large graph take the square of its size.
  const updateNodeInternals = useUpdateNodeInternals();
  const exitKey = data.exits.join(' ');
  const measuredExits = useRef(exitKey);
  useEffect(() => {
    if (measuredExits.current === exitKey) return;
    measuredExits.current = exitKey;
    updateNodeInternals(id);
  }, [id, exitKey, updateNodeInternals]);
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
