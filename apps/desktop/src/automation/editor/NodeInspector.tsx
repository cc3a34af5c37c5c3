// The node inspector: the node chooser, then for the selected node its
// recording notice, id, type, one field per titled property, one target
// chooser per exit, and the entry and delete buttons.
import { EXIT_FORM_LABELS, exitTarget, type AutomationGraph, type ExitName } from '../../automation-engine';
import { Select } from '../../ui/Select';
import type { Catalogue } from './catalogue';
import { SchemaField } from './SchemaField';
import type { InspectorState } from './useGraphEditor';

interface NodeInspectorProps {
  graph: AutomationGraph;
  catalogue: Catalogue;
  selected: string | null;
  onSelect(id: string | null): void;
  inspector: InspectorState;
}

export function NodeInspector({ graph, catalogue, selected, onSelect, inspector }: NodeInspectorProps) {
  const { node, definition: def, nodeChoices } = inspector;
  return (
    <aside className="graph-inspector" aria-label="节点配置">
      <h3>节点配置</h3>
      <p className="graph-hint">选择节点后调整参数与连接</p>
      <div className="graph-field">
        <Select
          label="选择节点"
          searchable
          placeholder="选择要编辑的节点"
          value={selected}
          options={nodeChoices}
          onChange={(id) => onSelect(id)}
        />
      </div>
      {!node && <p className="graph-hint">选择节点后可填写参数；从节点右侧出口拖到下一节点左侧入口，形成执行路径。</p>}
      {node && (
        <div key={node.id} className="graph-inspector-body">
          {typeof node.config.recordingIssue === 'string' && node.config.recordingIssue !== '' && (
            <p className="graph-notice" role="note">
              {node.config.recordingIssue}
            </p>
          )}
          <label className="graph-field">
            <span>节点标识</span>
            <input value={inspector.typedId} onChange={(event) => inspector.typeId(event.target.value)} onBlur={inspector.commitId} />
          </label>
          <div className="graph-field">
            <Select
              label="节点类型"
              searchable
              value={node.type}
              options={[
                ...(catalogue.newestOf(node.type) ? [] : [{ value: node.type, label: node.type }]),
                ...catalogue.newest.map((candidate) => ({ value: candidate.type, label: catalogue.label(candidate.type) })),
              ]}
              onChange={inspector.changeType}
            />
          </div>
          {def &&
            Object.entries(def.configSchema.properties)
              .filter(([, schema]) => schema.title)
              .map(([key, schema]) => (
                <SchemaField
                  key={key}
                  schema={schema}
                  value={node.config[key]}
                  optional={!(def.configSchema.required ?? []).includes(key)}
                  onChange={(value) => inspector.setConfig(key, value)}
                />
              ))}
          {(def?.edges ?? []).map((exit) => (
            <div className="graph-field" key={exit}>
              <Select
                label={EXIT_FORM_LABELS[exit as ExitName] ?? exit}
                value={exitTarget(node.next, exit) ?? ''}
                options={inspector.targetChoices}
                onChange={(target) => inspector.setExit(exit, target || null)}
              />
            </div>
          ))}
          <div className="graph-actions">
            <button type="button" className="btn btn-sm" disabled={graph.entry === node.id} onClick={inspector.makeEntry}>
              设为入口节点
            </button>
            <button type="button" className="btn btn-sm graph-danger" disabled={graph.nodes.length <= 1} onClick={inspector.remove}>
              删除节点
            </button>
          </div>
        </div>
      )}
    </aside>
  );
}
