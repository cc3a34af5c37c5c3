// What the add and edit dialogs set up for a task: version choice, inputs,
// scheduled time and target, with the graph of the chosen version. A graph
// with a human.takeover node moves the target to this computer as soon as it
// is known.
import { useEffect, useState } from 'react';

import type { RunInputs } from '../../automation-engine';
import { useTaskGraphQuery } from './taskQueries';
import { needsThisComputer, type ExecutionTarget } from './taskRules';
import type { VersionChoice } from './VersionPicker';

export interface TaskSetupStart {
  choice: VersionChoice;
  inputs: RunInputs;
  /** The time field's local value. */
  schedule: string;
  target: ExecutionTarget;
}

export function useTaskSetup(scriptId: string | null, start: TaskSetupStart) {
  const [choice, setChoice] = useState(start.choice);
  const [inputs, setInputs] = useState(start.inputs);
  const [schedule, setSchedule] = useState(start.schedule);
  const [scheduleTouched, setScheduleTouched] = useState(false);
  const [target, setTarget] = useState(start.target);
  const [uploading, setUploading] = useState(false);
  const graph = useTaskGraphQuery(scriptId, choice.policy, choice.version);
  const thisComputerOnly = needsThisComputer(graph.data?.graph);

  useEffect(() => {
    if (thisComputerOnly && target === 'cloud') setTarget('local');
  }, [thisComputerOnly, target]);

  return {
    choice,
    setChoice,
    inputs,
    setInputs,
    schedule,
    scheduleTouched,
    setSchedule: (value: string) => {
      setSchedule(value);
      setScheduleTouched(true);
    },
    target: thisComputerOnly ? ('local' as const) : target,
    setTarget,
    uploading,
    setUploading,
    graph,
    thisComputerOnly,
  };
}
