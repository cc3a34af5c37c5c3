// The list view: "我的连接" (24 per page) and "可连接平台", with the
// authorization dialog of a new connection.
import { useState } from 'react';

import { UnknownOutcome } from '../../api/unknownOutcome';

import { ConnectionCard } from './ConnectionCard';
import { AuthorizationDialog } from './AuthorizationDialog';
import { ProviderCard } from './ProviderCard';
import { QueryState } from '../../ui/QueryState';
import { useConnectionPage, useProviders } from './platformQueries';
import { CONNECTIONS_PAGE_SIZE, providerOf, type PlatformProvider } from './platformRecords';
import { PlatformTabs } from './PlatformTabs';
import { useNewConnection, type OpenedConnection } from './useNewConnection';

type Tab = 'connections' | 'providers';

export interface ConnectionListProps {
  manager: boolean;
  offset: number;
  onOffset(offset: number): void;
  onOpen(opened: OpenedConnection): void;
}

export function ConnectionList({ manager, offset, onOffset, onOpen }: ConnectionListProps) {
  const [tab, setTab] = useState<Tab>('connections');
  const [authorizing, setAuthorizing] = useState<PlatformProvider | null>(null);
  const providers = useProviders();
  const page = useConnectionPage(offset);
  const creation = useNewConnection(onOpen);
  const providerList = providers.data?.items ?? [];

  return (
    <section className="pc-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <p className="page-eyebrow">团队运营</p>
          <h1 id="page-title">平台连接</h1>
          <p className="page-description">连接平台身份与资产，独立管理授权及访问权限。</p>
        </div>
        {manager ? (
          <div className="page-header-actions">
            <button type="button" className="btn btn-primary" disabled={providerList.length === 0} onClick={() => setTab('providers')}>
              连接平台
            </button>
          </div>
        ) : null}
      </header>

      <PlatformTabs
        label="平台连接"
        tabs={
          [
            ['connections', '我的连接'],
            ['providers', '可连接平台'],
          ] as const
        }
        current={tab}
        onSelect={setTab}
      />

      {tab === 'connections' ? (
        <QueryState
          query={page}
          className="page-state"
          loading="正在加载…"
          inline
          failureClassName="pc-failure"
          empty={
            page.data?.items.length === 0 && !page.data.total ? (
              <div className="page-state">
                <p className="pc-empty-title">还没有平台连接</p>
                <p>无需创建浏览器账号，即可连接社交平台。</p>
              </div>
            ) : null
          }
        >
          {(data) => (
            <>
              <ul className="card-grid">
                {data.items.map((connection) => (
                  <ConnectionCard
                    key={connection.id}
                    connection={connection}
                    providerName={providerOf(providerList, connection.providerKey)?.name ?? connection.providerKey}
                    onOpen={() => onOpen({ id: connection.id, session: null, error: null, accountId: null })}
                  />
                ))}
              </ul>
              <nav className="pc-pager" aria-label="分页">
                <button
                  type="button"
                  className="btn btn-sm"
                  disabled={offset <= 0}
                  onClick={() => onOffset(Math.max(0, offset - CONNECTIONS_PAGE_SIZE))}
                >
                  上一页
                </button>
                <span>共 {data.total ?? '—'} 个连接</span>
                <button
                  type="button"
                  className="btn btn-sm"
                  disabled={data.total === null ? data.items.length < CONNECTIONS_PAGE_SIZE : offset + CONNECTIONS_PAGE_SIZE >= data.total}
                  onClick={() => onOffset(offset + CONNECTIONS_PAGE_SIZE)}
                >
                  下一页
                </button>
              </nav>
            </>
          )}
        </QueryState>
      ) : (
        <QueryState query={providers} className="page-state" loading="正在加载…" inline failureClassName="pc-failure">
          <ul className="card-grid">
            {providerList.map((provider) => (
              <ProviderCard
                key={provider.key}
                provider={provider}
                manager={manager}
                creating={creation.isPending}
                onAuthorize={() => {
                  creation.reset();
                  setAuthorizing(provider);
                }}
              />
            ))}
          </ul>
        </QueryState>
      )}

      {authorizing ? (
        <AuthorizationDialog
          providerName={authorizing.name}
          preselected={{ id: null }}
          pending={creation.isPending}
          error={creation.error?.message ?? null}
          outcomeUnknown={creation.error instanceof UnknownOutcome}
          onSubmit={(accountId) => creation.mutate({ provider: authorizing, accountId })}
          onClose={() => setAuthorizing(null)}
        />
      ) : null}
    </section>
  );
}
