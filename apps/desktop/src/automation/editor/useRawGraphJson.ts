// The raw JSON panel's state and flows: open or closed, the text being edited,
// the text last taken from the graph and the error of the last apply.
import { useEffect, useState } from 'react';

import type { AutomationGraph } from '../../automation-engine';
import { parseRawGraph } from './graphEdits';

const graphText = (graph: AutomationGraph) => JSON.stringify(graph, null, 2);

export function useRawGraphJson(graph: AutomationGraph, onChange: (graph: AutomationGraph) => void) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  // The text last taken from the graph: while the panel is open and the user
  // has not edited it, it follows the graph (an apply, a canvas edit), so it
  // never shows an old graph. A closed panel writes no text (opening takes it).
  const [taken, setTaken] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    const current = graphText(graph);
    if (text === taken && current !== taken) {
      setText(current);
      setTaken(current);
    }
  }, [open, graph, text, taken]);

  /** Opens the panel with the graph's text, or closes it. */
  const toggle = () => {
    setText(graphText(graph));
    setTaken(graphText(graph));
    setError(null);
    setOpen(!open);
  };

  /** Replaces the whole graph with the text when it is a graph; else tells why not. */
  const apply = () => {
    const result = parseRawGraph(text);
    if (result.ok) {
      setError(null);
      setText(graphText(result.graph));
      setTaken(graphText(result.graph));
      onChange(result.graph);
    } else setError(result.error);
  };

  return { open, text, edit: setText, error, toggle, apply };
}

export type RawGraphJson = ReturnType<typeof useRawGraphJson>;
