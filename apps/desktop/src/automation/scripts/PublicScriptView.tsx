// A public script: what it does, its parameters and steps, running it, its
// run history, copying it, and adding it to an account.
import { useState } from 'react';
import { BackLink } from '../../ui/BackLink';
import { useNavigate } from 'react-router';

import { viewAddress } from '../../workspace/addresses';
import { SearchField } from '../../ui/SearchField';
import { Select } from '../../ui/Select';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { scriptDisplayVersion, type AutomationScript } from '../../automation-engine';
import { ScriptRunHistoryDialog } from '../history/ScriptRunHistoryDialog';
import { useScriptAccounts } from '../run/runAccounts';
import { RunScriptDialog } from '../run/RunScriptDialog';
import { automationErrorText } from '../runs/errorText';
import type { CopySource } from './copySource';
import { executionPlacesText, inputTypeText } from '../library/scriptRules';
import { RetryAlert } from '../../ui/QueryState';

const SEARCH_DELAY_MS = 250;

export function PublicScriptView({ script }: { script: AutomationScript }) {
  const navigate = useNavigate();
  const [historyOpen, setHistoryOpen] = useState(false);
  const [runOpen, setRunOpen] = useState(false);
  const [stepsOpen, setStepsOpen] = useState(false);
  const graph = script.graph;
  const inputs = graph?.inputs ?? [];
  const nodes = graph?.nodes ?? [];

  const copy = () => {
    const source: CopySource = { script };
    navigate(viewAddress('automation', { scriptId: 'new' }), { state: { copySource: source } });
  };

  return (
    <section className="automation-page public-script" aria-labelledby="public-script-title">
      <BackLink label="返回公开脚本" onClick={() => navigate(viewAddress('automation'))} />
      <header className="page-header automation-header">
        <div>
          <h1 id="public-script-title">{script.name}</h1>
          <p className="page-description">{`${script.publisher ?? ''} 提供 · ${script.platform} · v${scriptDisplayVersion(script)}`}</p>
        </div>
        <div className="automation-header-actions">
          <button type="button" className="btn" onClick={() => setHistoryOpen(true)}>
            运行历史
          </button>
          <button type="button" className="btn" onClick={() => setRunOpen(true)}>
            运行脚本
          </button>
          <button type="button" className="btn btn-primary" onClick={copy}>
            修改并另存
          </button>
        </div>
      </header>
      <div className="public-script-columns">
        <div className="public-script-main">
          <section className="card automation-card">
            <header className="card-header">
              <h2>使用说明</h2>
            </header>
            <div className="automation-card-body">
              <p className="public-script-description">{script.description || '发布者暂未填写说明。'}</p>
              <dl className="run-facts">
                <div>
                  <dt>适用平台</dt>
                  <dd>{script.platform}</dd>
                </div>
                <div>
                  <dt>执行位置</dt>
                  <dd>{executionPlacesText(graph)}</dd>
                </div>
                <div>
                  <dt>脚本版本</dt>
                  <dd>{`v${scriptDisplayVersion(script)}`}</dd>
                </div>
              </dl>
              {script.originScriptId ? (
                <p className="public-script-origin">
                  {`基于公开脚本 v${script.originVersion ?? '?'} 修改发布。`}
                  <button
                    type="button"
                    className="btn btn-sm btn-ghost"
                    onClick={() => navigate(viewAddress('automation', { scriptId: script.originScriptId ?? '' }))}
                  >
                    查看来源
                  </button>
                </p>
              ) : null}
            </div>
          </section>
          <section className="card automation-card">
            <header className="card-header">
              <h2>任务参数</h2>
            </header>
            <div className="automation-card-body">
              {inputs.length === 0 ? (
                <p className="automation-muted">这个脚本没有预定义参数。</p>
              ) : (
                <ul className="public-script-inputs">
                  {inputs.map((input) => (
                    <li key={input.key}>
                      <strong>{input.label || input.key}</strong>
                      {input.required ? <span className="automation-badge">必填</span> : null}
                      <span className="automation-muted">{input.description || inputTypeText(input.type)}</span>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          </section>
          <section className="card automation-card">
            <div className="automation-card-body">
              <button type="button" className="btn btn-ghost" aria-expanded={stepsOpen} onClick={() => setStepsOpen((open) => !open)}>
                查看流程步骤
                <span className="automation-muted">{`${nodes.length} 个节点`}</span>
              </button>
              {stepsOpen ? (
                <ol className="public-script-steps">
                  {nodes.map((node) => {
                    const exits = Object.entries(node.next ?? {}).filter(([, target]) => target);
                    return (
                      <li key={node.id}>
                        <strong>{`${node.id} · ${node.type}`}</strong>
                        <pre>{JSON.stringify(node.config ?? {}, null, 2)}</pre>
                        <span className="automation-muted">
                          {exits.length ? exits.map(([exit, target]) => `${exit} → ${target}`).join('；') : '结束'}
                        </span>
                      </li>
                    );
                  })}
                </ol>
              ) : null}
            </div>
          </section>
        </div>
        <UseScriptCard script={script} />
      </div>
      {historyOpen ? <ScriptRunHistoryDialog script={script} onClose={() => setHistoryOpen(false)} /> : null}
      {runOpen ? <RunScriptDialog script={script} onClose={() => setRunOpen(false)} /> : null}
    </section>
  );
}

function UseScriptCard({ script }: { script: AutomationScript }) {
  const navigate = useNavigate();
  const [searchText, setSearchText] = useState('');
  const search = useDebouncedValue(searchText, SEARCH_DELAY_MS);
  const accounts = useScriptAccounts(script.platform, search, false);
  const [accountId, setAccountId] = useState<string | null>(null);
  const options = (accounts.data?.accounts ?? []).map((account) => ({
    value: account.id,
    label: account.displayName,
    description: account.platform,
  }));

  const add = () => {
    if (!accountId) return;
    const address = viewAddress('accountAutomation', { accountId });
    navigate(`${address}&script=${encodeURIComponent(script.id)}`);
  };

  return (
    <aside className="card automation-card public-script-use" aria-labelledby="use-script-title">
      <header className="card-header">
        <h2 id="use-script-title">使用此脚本</h2>
        <p>选择一个适用账号，配置参数并安排执行。</p>
      </header>
      <div className="automation-card-body">
        <div className="field">
          <span className="field-label">搜索账号</span>
          <SearchField value={searchText} placeholder="输入账号名称" label="搜索账号" onChange={setSearchText} />
        </div>
        <Select label="目标账号" placeholder="选择适用账号" value={accountId} options={options} onChange={(value) => setAccountId(value)} />
        {accounts.isError ? (
          <RetryAlert
            text={automationErrorText(accounts.error, '读取账号失败，请重试')}
            onRetry={() => void accounts.refetch()}
            busy={accounts.isFetching}
          />
        ) : accounts.data && options.length === 0 ? (
          <p className="automation-muted">暂无匹配的可操作账号。</p>
        ) : null}
        <button type="button" className="btn btn-primary" disabled={!accountId} onClick={add}>
          配置并添加到账号
        </button>
        <p className="automation-muted">添加时默认跟随最新版本，也可在账号中固定版本。</p>
      </div>
    </aside>
  );
}
