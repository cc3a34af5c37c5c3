// Recordings: the page, the recording editor, and the rules that turn
// recorded actions into a script's graph.
export { RecordingsPage } from './RecordingsPage';
export { RecordingEditorPage } from './RecordingEditorPage';
export { generateRecordingGraph } from './generateGraph';
export { readinessProblem } from './readiness';
