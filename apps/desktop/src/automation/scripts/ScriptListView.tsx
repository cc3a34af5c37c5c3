// One scope's script list: search, platform filter, the table and its
// actions (run, open, delete).
import { useState } from 'react';
import { useNavigate } from 'react-router';

import { viewAddress } from '../../workspace/addresses';
import { PlatformFilter } from '../../platforms';
import { SearchField } from '../../ui/SearchField';
import { QueryState } from '../../ui/QueryState';
import type { AutomationScript } from '../../automation-engine';
import { scriptDisplayVersion } from '../../automation-engine';
import { RunScriptDialog } from '../run/RunScriptDialog';
import { DeleteScriptDialog } from './DeleteScriptDialog';
import { useAutomationScripts } from '../library/scriptQueries';
import { canDeleteScript, isOrganizationScript, isPublicScript, scriptMatches, scriptSubtitles } from '../library/scriptRules';
import { listTime } from '../../foundation/dateText';

export type ScriptScope = 'organization' | 'public';

const HEADINGS: Record<ScriptScope, { title: string; description: string }> = {
  organization: { title: '组织脚本', description: '团队共享的运营流程，可在账号中配置参数并安排执行。' },
  public: { title: '公开脚本', description: '经过审核的社区流程，直接使用或修改后另存。' },
};

export function ScriptListView({ scope }: { scope: ScriptScope }) {
  const navigate = useNavigate();
  const scripts = useAutomationScripts();
  const [search, setSearch] = useState('');
  const [platform, setPlatform] = useState('');
  const [running, setRunning] = useState<AutomationScript | null>(null);
  const [deleting, setDeleting] = useState<AutomationScript | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const inScope = (scripts.data ?? []).filter(scope === 'public' ? isPublicScript : isOrganizationScript);
  const shown = inScope.filter((script) => scriptMatches(script, search, platform));
  const filtered = search.trim() !== '' || platform !== '';
  const heading = HEADINGS[scope];
  const open = (script: AutomationScript) => navigate(viewAddress('automation', { scriptId: script.id }));

  return (
    <section className="automation-section" aria-labelledby="script-list-title">
      <header className="automation-section-header">
        <div>
          <h2 id="script-list-title">{heading.title}</h2>
          <p>{heading.description}</p>
        </div>
        {scripts.data ? <span className="automation-count">{`${inScope.length} 个脚本`}</span> : null}
      </header>
      <div className="page-toolbar">
        <SearchField value={search} placeholder="搜索脚本名称、平台或用途" onChange={setSearch} />
        <PlatformFilter ariaLabel="适用平台" value={platform} onChange={setPlatform} />
        <button type="button" className="btn" disabled={scripts.isFetching} onClick={() => void scripts.refetch()}>
          刷新
        </button>
      </div>
      {notice ? (
        <p className="alert automation-notice" role="status">
          {notice}
        </p>
      ) : null}
      <QueryState
        query={scripts}
        className="automation-state"
        loading="正在加载脚本…"
        heading={<strong>脚本未能加载</strong>}
        failure="读取脚本失败，请重试"
        retryLabel="重新加载"
        empty={shown.length === 0 ? <EmptyList scope={scope} filtered={filtered} onClear={() => (setSearch(''), setPlatform(''))} /> : null}
      >
        <div className="data-table-wrap">
          <table className="data-table automation-table">
            <thead>
              <tr>
                <th>脚本名称</th>
                <th>适用平台</th>
                <th>版本</th>
                <th>最近更新</th>
                <th>操作</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((script) => (
                <tr key={script.id}>
                  <td className="automation-name-cell">
                    <strong>{script.name}</strong>
                    {scriptSubtitles(script).map((line, index) => (
                      <span key={index} className="automation-subtitle">
                        {line}
                      </span>
                    ))}
                  </td>
                  <td>{script.platform}</td>
                  <td>{`v${scriptDisplayVersion(script)}`}</td>
                  <td>{listTime(script.updatedAt)}</td>
                  <td>
                    <div className="automation-row-actions">
                      <button type="button" className="btn btn-sm" onClick={() => setRunning(script)}>
                        运行
                      </button>
                      <button type="button" className="btn btn-sm" onClick={() => open(script)}>
                        {isPublicScript(script) ? '查看与使用' : '编辑脚本'}
                      </button>
                      {canDeleteScript(script) ? (
                        <button
                          type="button"
                          className="btn btn-sm btn-ghost automation-danger-text"
                          onClick={() => {
                            setNotice(null);
                            setDeleting(script);
                          }}
                        >
                          删除脚本
                        </button>
                      ) : null}
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </QueryState>
      {running ? <RunScriptDialog script={running} onClose={() => setRunning(null)} /> : null}
      {deleting ? (
        <DeleteScriptDialog
          script={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={() => {
            setNotice(`脚本“${deleting.name}”已删除`);
            setDeleting(null);
          }}
        />
      ) : null}
    </section>
  );
}

function EmptyList({ scope, filtered, onClear }: { scope: ScriptScope; filtered: boolean; onClear(): void }) {
  const navigate = useNavigate();
  if (filtered) {
    return (
      <div className="automation-state">
        <strong>没有找到符合条件的脚本</strong>
        <p>换个关键词，或清除平台筛选后再试。</p>
        <button type="button" className="btn" onClick={onClear}>
          清除筛选
        </button>
      </div>
    );
  }
  if (scope === 'public') {
    return (
      <div className="automation-state">
        <strong>还没有公开脚本</strong>
        <p>客户提交的流程经审核后，会展示在这里供所有团队使用。</p>
      </div>
    );
  }
  return (
    <div className="automation-state">
      <strong>还没有组织脚本</strong>
      <p>创建节点流程，或从浏览器录制生成第一个脚本。</p>
      <button type="button" className="btn btn-primary" onClick={() => navigate(viewAddress('automation', { scriptId: 'new' }))}>
        创建脚本
      </button>
    </div>
  );
}
