// The task parameter form and its value rules.
export { TaskParameterForm, type TaskParameterFormProps } from './TaskParameterForm';
export { ASSET_ACCEPT, assetFileProblem, MAX_ASSET_PARAMETER_BYTES, numberValue } from './parameterValues';
