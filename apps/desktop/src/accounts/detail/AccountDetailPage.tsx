// The account detail: overview, the automation tab and the account's audit log.
// The automation tab belongs to the automation area and the audit tab to the
// organisation area: the frame hands both in.
import { useEffect, type ReactNode } from 'react';
import { BackLink } from '../../ui/BackLink';
import { useSearchParams } from 'react-router';

import { useNavigation, useSignedIn } from '../../workspace/workspaceContext';
import type { Account } from '../../api/records/accountRecord';
import { AccountOverview } from './AccountOverview';
import { offeredTabs, tabOf, type DetailTab } from './detailTabs';
import './accountDetail.css';
import { ErrorText } from '../../ui/ErrorText';

const TAB_LABELS: Record<DetailTab, string> = { overview: '账号概览', automation: '自动化配置', audit: '操作日志' };

export interface AccountDetailPageProps {
  account: Account;
  /** The latest reload's failure, shown above the tabs. */
  loadError: string | null;
  /** The automation tab's content for the account. */
  automationTab(account: Account): ReactNode;
  /** The audit tab's content for the account. */
  auditTab(account: Account): ReactNode;
}

export function AccountDetailPage({ account, loadError, automationTab, auditTab }: AccountDetailPageProps) {
  const { permissions } = useSignedIn();
  const { returnToAccounts, openAccountEdit } = useNavigation();
  const [params, setParams] = useSearchParams();
  const tabs = offeredTabs(account, permissions);
  const tab = tabOf(params.get('tab'), tabs);

  // The old tab name "runs" is rewritten in place.
  useEffect(() => {
    if (params.get('tab') !== 'runs') return;
    const next = new URLSearchParams(params);
    next.set('tab', 'automation');
    setParams(next, { replace: true });
  }, [params, setParams]);

  const choose = (next: DetailTab) => {
    const query = new URLSearchParams(params);
    if (next === 'overview') query.delete('tab');
    else query.set('tab', next);
    setParams(query);
  };

  return (
    <section className="account-detail" aria-labelledby="page-title">
      <BackLink label="返回账号列表" onClick={returnToAccounts} />
      <header className="page-header">
        <div>
          <p className="page-eyebrow">账号详情</p>
          <h1 id="page-title">{account.displayName}</h1>
          <p className="page-description">
            {account.platform} · ID {account.id}
          </p>
        </div>
        {permissions.manage ? (
          <button type="button" className="btn" onClick={() => openAccountEdit(account)}>
            编辑账号
          </button>
        ) : null}
      </header>
      {loadError ? <ErrorText>{loadError}</ErrorText> : null}
      <div className="page-tabs" role="tablist" aria-label="账号详情">
        {tabs.map((each) => (
          <button
            key={each}
            type="button"
            role="tab"
            aria-selected={each === tab}
            className={each === tab ? 'page-tab is-current' : 'page-tab'}
            onClick={() => choose(each)}
          >
            {TAB_LABELS[each]}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TAB_LABELS[tab]}>
        {tab === 'overview' ? <AccountOverview account={account} /> : null}
        {tab === 'audit' ? auditTab(account) : null}
        {tab === 'automation' ? automationTab(account) : null}
      </div>
    </section>
  );
}
