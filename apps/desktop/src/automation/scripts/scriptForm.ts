// The editor page's form and how it is saved.
import {
  COLLECTION_TEMPLATE_PLATFORM,
  newScriptGraph,
  type AutomationApi,
  type AutomationGraph,
  type AutomationScript,
} from '../../automation-engine';
import { sameJson } from '../../foundation/sameJson';

export interface ScriptForm {
  name: string;
  platform: string;
  graph: AutomationGraph;
}

/** Two forms alike: the dirty state. A graph shares every node an edit left alone, so this costs what was edited. */
export const sameForm = (a: ScriptForm, b: ScriptForm): boolean =>
  a.name === b.name && a.platform === b.platform && sameJson(a.graph, b.graph);

export function formOfScript(script: AutomationScript): ScriptForm {
  return { name: script.name, platform: script.platform, graph: script.graph as AutomationGraph };
}

/** A new script's form: a copy of the source, else the new-script graph. */
export function newScriptForm(source: AutomationScript | null): ScriptForm {
  if (source?.graph) {
    return { name: `${source.name}（副本）`, platform: source.platform, graph: structuredClone(source.graph) };
  }
  return { name: '', platform: '', graph: newScriptGraph() };
}

/** The template button shows on a new, unnamed script still holding the new-script graph. */
export function offersTemplate(form: ScriptForm, isNew: boolean, hasJavascript: boolean): boolean {
  return isNew && hasJavascript && form.name.trim() === '' && sameJson(form.graph, newScriptGraph());
}

export const TEMPLATE_PLATFORM = COLLECTION_TEMPLATE_PLATFORM;

/** Saves the form: a copy of its source, a new script, or a new version of a saved one. */
export function saveScriptForm(
  api: Pick<AutomationApi, 'copyAutomationScript' | 'createAutomationScript' | 'publishAutomationScript'>,
  form: ScriptForm,
  saved: AutomationScript | null,
  copyOf: AutomationScript | null,
): Promise<AutomationScript> {
  const body = { name: form.name.trim(), platform: form.platform.trim(), graph: form.graph };
  if (saved) return api.publishAutomationScript(saved.id, body.graph, body.name);
  if (copyOf) return api.copyAutomationScript(copyOf.id, { ...body, version: copyOf.version });
  return api.createAutomationScript(body);
}
