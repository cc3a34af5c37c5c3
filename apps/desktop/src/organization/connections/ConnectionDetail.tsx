// A connection's detail: its state and notices, the authorization in progress
// (read every 2 s while it waits), assets and events, and the managers'
// changes. The settings are a state of the detail, so a waiting authorization
// goes on being watched while they are open.
import { useQueryClient } from '@tanstack/react-query';
import { BackLink } from '../../ui/BackLink';
import { useEffect, useState } from 'react';

import { DangerDialog } from '../../ui/DangerDialog';
import { AssetList } from './AssetList';
import { AuthorizationDialog } from './AuthorizationDialog';
import { ConnectionSettings } from './ConnectionSettings';
import { EventList } from './EventList';
import { READ_FAILED, RetryAlert } from '../../ui/QueryState';
import { WaitingNotice } from './WaitingNotice';
import { reloadConnection, useAssets, useConnection, useEvents, useProviders, useSessionPoll } from './platformQueries';
import {
  authorizeLabel,
  mayDelete,
  mayDisconnect,
  missingScopes,
  missingScopesNotice,
  providerOf,
  retryHint,
  scopeLabel,
  sessionWaiting,
  statusLabel,
  syncTimeText,
  type AuthorizationSession,
  type PlatformConnection,
} from './platformRecords';
import { useAuthorizationOpener } from './useAuthorizationOpener';
import { useDetailActions } from './useDetailActions';
import type { OpenedConnection } from './useNewConnection';
import { PlatformTabs } from './PlatformTabs';
import { useReauthorization } from './useReauthorization';
import { failureText } from '../../foundation/failureText';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';

type Confirming = 'disconnect' | 'delete' | null;
type Tab = 'assets' | 'events';

export interface ConnectionDetailProps {
  opened: OpenedConnection;
  manager: boolean;
  onBack(): void;
}

export function ConnectionDetail({ opened, manager, onBack }: ConnectionDetailProps) {
  const id = opened.id;
  const client = useQueryClient();
  const connectionQuery = useConnection(id);
  const providers = useProviders();
  const assets = useAssets(id);
  const [tab, setTab] = useState<Tab>('assets');
  const events = useEvents(id, tab === 'events');
  const [session, setSession] = useState<AuthorizationSession | null>(opened.session);
  const [error, setError] = useState<string | null>(opened.error);
  // The account chosen in this page's last authorization ({id: null}: none chosen).
  const [remembered, setRemembered] = useState<{ id: string | null } | null>(
    opened.session || opened.error ? { id: opened.accountId } : null,
  );
  const [authorizing, setAuthorizing] = useState(false);
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState<Confirming>(null);
  const open = useAuthorizationOpener();
  const actions = useDetailActions(id);

  const poll = useSessionPoll(session);
  const current = session ? (poll.data ?? session) : null;
  const waiting = current !== null && sessionWaiting(current.status);
  const endedSession = current && !waiting ? current.id : null;
  useEffect(() => {
    if (endedSession) void reloadConnection(client, id);
  }, [endedSession, client, id]);

  const openAddress = (url: string, accountId: string | null) => {
    setError(null);
    open(url, accountId).catch((failure: unknown) => setError(errorMessage(failure)));
  };

  const reauthorization = useReauthorization(
    ({ session: started, accountId }) => {
      setSession(started);
      setError(null);
      setAuthorizing(false);
      if (started.authorizationUrl) openAddress(started.authorizationUrl, accountId);
    },
    (accountId) => setRemembered({ id: accountId }),
  );

  const connection = connectionQuery.data;
  if (!connection) {
    return (
      <section className="pc-page">
        <BackLink label="返回列表" onClick={onBack} />
        {connectionQuery.isError ? (
          <RetryAlert
            className="pc-failure"
            text={failureText(connectionQuery.error, READ_FAILED)}
            onRetry={() => void connectionQuery.refetch()}
          />
        ) : (
          <p className="page-state" role="status">
            正在加载…
          </p>
        )}
      </section>
    );
  }

  if (editing) return <ConnectionSettings connection={connection} onDone={() => setEditing(false)} />;

  const provider = providerOf(providers.data?.items, connection.providerKey);
  const configured = provider?.configured === true;
  const connected = connection.status === 'connected';
  const scopesNotice = missingScopesNotice(missingScopes(provider, connection), manager);
  const reopenAccount = remembered ? remembered.id : connection.browserAccountId;

  return (
    <section className="pc-page" aria-labelledby="page-title">
      <BackLink label="返回平台连接" onClick={onBack} />
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">{connection.name}</h1>
          <p className="page-description">
            {connection.subjectName || '尚未完成授权'} · {statusLabel(connection.status)}
          </p>
        </div>
        <div className="page-header-actions">
          {manager && connection.externalSubjectId ? (
            <button type="button" className="btn" onClick={() => setEditing(true)}>
              连接设置
            </button>
          ) : null}
          {manager ? (
            <button
              type="button"
              className="btn btn-primary"
              disabled={!configured || waiting || reauthorization.isPending || connection.revocationPending}
              onClick={() => {
                reauthorization.reset();
                setAuthorizing(true);
              }}
            >
              {authorizeLabel(connection.status)}
            </button>
          ) : null}
        </div>
      </header>

      {!configured ? (
        <p className="alert alert-warning">{`${provider?.message || '正在读取平台配置'}。配置完成后可进行真实授权。`}</p>
      ) : null}
      {scopesNotice ? <p className="alert alert-warning">{scopesNotice}</p> : null}
      {connection.revocationPending ? (
        <p className="alert alert-warning">本地连接已停用，正在重试撤销平台授权。完成后可重新连接。</p>
      ) : null}

      <ConnectionSummary connection={connection} />

      {error ? <ErrorText>{current ? error : retryHint(error)}</ErrorText> : null}
      {connection.lastError ? <ErrorText>{connection.lastError}</ErrorText> : null}

      {current ? (
        <WaitingNotice
          session={current}
          manager={manager}
          cancelling={actions.cancel.isPending}
          cancelError={actions.cancel.error?.message ?? null}
          onReopen={() => openAddress(current.authorizationUrl, reopenAccount)}
          onCancel={() => actions.cancel.mutate(current.id, { onSuccess: () => setSession(null) })}
        />
      ) : null}

      <div className="pc-tabs-row">
        <PlatformTabs
          label="连接详情"
          tabs={
            [
              ['assets', '账号信息'],
              ['events', '连接记录'],
            ] as const
          }
          current={tab}
          onSelect={setTab}
        />
        {manager ? (
          <button
            type="button"
            className="btn btn-sm"
            disabled={!connected || !configured || actions.sync.isPending}
            onClick={() => actions.sync.mutate()}
          >
            {actions.sync.isPending ? '处理中…' : '同步资产'}
          </button>
        ) : null}
      </div>
      {actions.sync.isError ? <ErrorText>{errorMessage(actions.sync.error)}</ErrorText> : null}
      {tab === 'assets' ? <AssetList assets={assets} connected={connected} /> : <EventList events={events} />}

      {manager ? (
        <div className="pc-danger-row">
          {mayDisconnect(connection) ? (
            <button type="button" className="btn btn-danger" onClick={() => setConfirming('disconnect')}>
              断开连接
            </button>
          ) : null}
          {mayDelete(connection) ? (
            <button type="button" className="btn btn-danger" onClick={() => setConfirming('delete')}>
              删除未授权连接
            </button>
          ) : null}
        </div>
      ) : null}

      <DangerDialog
        open={confirming === 'disconnect'}
        title="断开平台连接"
        description="将停止此连接的访问并撤销平台授权，保留资产和历史记录。平台撤销可能同时影响该应用下同一 TikTok 身份的其他连接；浏览器账号不会被删除。"
        confirmLabel="确认断开"
        error={actions.disconnect.error?.message ?? null}
        onConfirm={() => actions.disconnect.mutateAsync(connection.revision).then(() => setConfirming(null))}
        onCancel={() => {
          actions.disconnect.reset();
          setConfirming(null);
        }}
      />
      <DangerDialog
        open={confirming === 'delete'}
        title="删除未授权连接"
        description="删除此连接草稿及未完成的授权会话，已绑定的浏览器账号不受影响。"
        confirmLabel="确认删除"
        error={actions.remove.error?.message ?? null}
        onConfirm={() => actions.remove.mutateAsync(connection.revision).then(onBack)}
        onCancel={() => {
          actions.remove.reset();
          setConfirming(null);
        }}
      />

      {authorizing ? (
        <AuthorizationDialog
          providerName={provider?.name ?? connection.providerKey}
          preselected={{ id: connection.browserAccountId, name: connection.browserAccountName }}
          pending={reauthorization.isPending}
          error={reauthorization.error?.message ?? null}
          onSubmit={(accountId) => reauthorization.mutate({ connection, accountId })}
          onClose={() => setAuthorizing(false)}
        />
      ) : null}
    </section>
  );
}

function ConnectionSummary({ connection }: { connection: PlatformConnection }) {
  const scopes = connection.scopes ?? [];
  return (
    <dl className="pc-summary">
      <div>
        <dt>绑定浏览器账号</dt>
        <dd>{connection.browserAccountName || '未绑定'}</dd>
      </div>
      <div>
        <dt>最近资产同步</dt>
        <dd>{syncTimeText(connection.lastSyncedAt)}</dd>
      </div>
      <div>
        <dt>授权权限</dt>
        <dd title={scopes.join(', ')}>{scopes.length ? scopes.map(scopeLabel).join('、') : '尚未授权'}</dd>
      </div>
    </dl>
  );
}
