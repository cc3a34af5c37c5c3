'use strict';
// The control request that plays the service's reviewers:
// POST /__standin/automation-review {scriptId, version?, action, note?}
// reviews the newest submission of that organisation script (of that source
// version when given). "approve" makes it a public script ("scope" public,
// "publisher" the organisation's name, "sourceVersion"; "originScriptId" and
// "originVersion" when the script was itself copied from a public script) and
// marks the organisation script "isPublicPublished"; "reject" keeps the note;
// "disable" and "unlist" act on an approved one.
const { automation, now, newId, scriptVersion } = require('./routes/automation-state');
const { submissions, submissionView } = require('./routes/automation-publishing');

function approve(data, entry) {
  const state = automation(data);
  const script = state.scripts.find((candidate) => candidate.id === entry.scriptId);
  if (!script) throw new Error('the submitted script no longer exists');
  const source = scriptVersion(script, entry.sourceVersion);
  const origin = script.sourceScriptId
    ? state.scripts.find((candidate) => candidate.id === script.sourceScriptId && candidate.scope === 'public')
    : null;
  const organization = data.organizations.find((candidate) => candidate.id === script.organizationId);
  const published = {
    id: newId(),
    organizationId: script.organizationId,
    scope: 'public',
    description: entry.description,
    publisher: organization?.name ?? '',
    sourceVersion: entry.sourceVersion,
    ...(origin ? { originScriptId: origin.id, originVersion: script.sourceVersion ?? null } : {}),
    versions: [{ version: 1, name: source.name, platform: source.platform, graph: source.graph, updatedAt: now() }],
  };
  state.scripts.push(published);
  script.isPublicPublished = true;
  Object.assign(entry, { reviewState: 'approved', listed: true, publicScriptId: published.id });
}

function review(data, input) {
  const entry = submissions(data)
    .filter(
      (candidate) => candidate.scriptId === input.scriptId && (input.version === undefined || candidate.sourceVersion === input.version),
    )
    .at(-1);
  if (!entry) throw new Error(`no submission of ${input.scriptId}`);
  const action = input.action;
  if (action === 'approve') approve(data, entry);
  else if (action === 'reject') Object.assign(entry, { reviewState: 'rejected', reviewNote: input.note ?? null });
  else if (action === 'disable') Object.assign(entry, { reviewState: 'disabled', reviewNote: input.note ?? entry.reviewNote });
  else if (action === 'unlist') entry.listed = false;
  else throw new Error(`unknown review action ${action}`);
  if (action === 'disable' || action === 'unlist') {
    const state = automation(data);
    state.scripts = state.scripts.filter((candidate) => candidate.id !== entry.publicScriptId);
  }
  return submissionView(entry);
}

module.exports = { review };
