// The version picker, the chosen version's graph state and the parameter
// form, as both task dialogs show them.
import { TaskParameterForm } from '../parameters/TaskParameterForm';
import { GraphState } from './GraphState';
import type { useTaskSetup } from './useTaskSetup';
import { VersionPicker } from './VersionPicker';

export function TaskSetupFields({
  scriptId,
  setup,
  disabled,
}: {
  scriptId: string;
  setup: ReturnType<typeof useTaskSetup>;
  disabled: boolean;
}) {
  return (
    <>
      <VersionPicker scriptId={scriptId} {...setup.choice} onChange={setup.setChoice} disabled={disabled} />
      <GraphState setup={setup} />
      <TaskParameterForm
        inputs={setup.graph.data?.graph?.inputs}
        values={setup.inputs}
        onChange={setup.setInputs}
        disabled={disabled}
        onUploadingChange={setup.setUploading}
      />
    </>
  );
}
