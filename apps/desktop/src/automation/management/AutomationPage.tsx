// "自动化管理": the heading, the section navigation with the number of
// loaded scripts of each scope, the paused-run notice and the section.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';

import { viewAddress, type ViewParams } from '../../workspace/addresses';
import { usePageState } from '../../workspace/workspaceContext';
import { PlusIcon } from '../../ui/icons';
import { PausedRunNotice } from '../run/PausedRunNotice';
import { isOrganizationScript, isPublicScript } from '../library/scriptRules';
import { useAutomationScripts } from '../library/scriptQueries';
import './automation.css';

export type AutomationSection = 'public' | 'scripts' | 'publications' | 'recordings';

const SECTIONS: { section: AutomationSection; label: string; params: ViewParams }[] = [
  { section: 'scripts', label: '组织脚本', params: { section: 'scripts' } },
  { section: 'public', label: '公开脚本', params: {} },
  { section: 'recordings', label: '录制记录', params: { section: 'recordings' } },
  { section: 'publications', label: '公开发布记录', params: { section: 'publications' } },
];

export interface AutomationPageProps {
  section: AutomationSection;
  /** The header action; "创建脚本" unless given. */
  action?: ReactNode;
  children: ReactNode;
}

export function AutomationPage({ section, action, children }: AutomationPageProps) {
  const navigate = useNavigate();
  const { automationStatus } = usePageState();
  const scripts = useAutomationScripts();
  const counts: Partial<Record<AutomationSection, number>> = {
    scripts: scripts.data?.filter(isOrganizationScript).length ?? 0,
    public: scripts.data?.filter(isPublicScript).length ?? 0,
  };

  return (
    <section className="automation-page" aria-labelledby="automation-title">
      <header className="page-header automation-header">
        <div>
          <h1 id="automation-title">自动化管理</h1>
          <p className="page-description">发现可用脚本，维护团队流程，让重复操作自动完成。</p>
        </div>
        {action ?? (
          <button type="button" className="btn btn-primary" onClick={() => navigate(viewAddress('automation', { scriptId: 'new' }))}>
            <PlusIcon />
            创建脚本
          </button>
        )}
      </header>
      <nav className="automation-nav" aria-label="自动化管理">
        {SECTIONS.map((entry) => (
          <button
            key={entry.section}
            type="button"
            className={`automation-nav-item${entry.section === section ? ' automation-nav-active' : ''}`}
            aria-current={entry.section === section ? 'page' : undefined}
            onClick={() => navigate(viewAddress('automation', entry.params))}
          >
            {entry.label}
            {counts[entry.section] ? <span className="automation-nav-count">{counts[entry.section]}</span> : null}
          </button>
        ))}
      </nav>
      {automationStatus?.pausedRunId ? <PausedRunNotice runId={automationStatus.pausedRunId} /> : null}
      {children}
    </section>
  );
}
