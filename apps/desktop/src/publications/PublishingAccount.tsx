// The account a publication goes to: one of the channel's connected platform
// connections, published through its first active identity.
import { Fragment, useState, type ReactNode } from 'react';

import { failureText } from '../foundation/failureText';
import { Select } from '../ui/Select';
import { QueryFailure } from '../ui/QueryState';
import { connectionLabel, publishableConnections, publishingAsset, type ConnectionAsset, type PlatformConnection } from './connections';
import { useConnectionAssets, usePublishingConnections } from './publicationQueries';

export interface PublishingTarget {
  connection: PlatformConnection;
  asset: ConnectionAsset;
}

export interface PublishingAccountProps {
  providerKey: string;
  placeholder: string;
  /** Shown when the channel has no connected account. */
  noAccounts: string;
  /** What to show for the chosen target. */
  children(target: PublishingTarget): ReactNode;
}

export function PublishingAccount({ providerKey, placeholder, noAccounts, children }: PublishingAccountProps) {
  const connections = usePublishingConnections();
  const [connectionId, setConnectionId] = useState<string | null>(null);
  const assets = useConnectionAssets(connectionId);

  if (connections.isPending) {
    return (
      <p className="publish-state" role="status">
        正在加载发布账号…
      </p>
    );
  }
  if (connections.isError) {
    return (
      <QueryFailure
        className="publish-failure"
        compact
        text={failureText(connections.error, '发布账号加载失败')}
        onRetry={() => void connections.refetch()}
      />
    );
  }
  const usable = publishableConnections(connections.data, providerKey);
  if (usable.length === 0) {
    return <p className="alert alert-warning">{noAccounts}</p>;
  }
  const chosen = usable.find((connection) => connection.id === connectionId) ?? null;
  const asset = assets.data ? publishingAsset(assets.data.items) : null;

  let below: ReactNode;
  if (chosen === null) below = null;
  else if (assets.isPending) {
    below = (
      <p className="publish-state" role="status">
        正在读取账号…
      </p>
    );
  } else if (assets.isError) {
    below = (
      <QueryFailure
        className="publish-failure"
        compact
        text={failureText(assets.error, '账号读取失败')}
        onRetry={() => void assets.refetch()}
      />
    );
  } else if (asset === null) {
    below = <p className="alert alert-warning">未发现可发布身份，请在平台连接中同步账号信息。</p>;
  } else {
    // A new target starts with a fresh form.
    below = <Fragment key={`${chosen.id}:${asset.id}`}>{children({ connection: chosen, asset })}</Fragment>;
  }

  return (
    <>
      <Select
        label="发布账号"
        value={chosen?.id ?? null}
        options={usable.map((connection) => ({ value: connection.id, label: connectionLabel(connection) }))}
        onChange={setConnectionId}
        placeholder={placeholder}
        searchable
        searchPlaceholder="搜索账号"
      />
      {below}
    </>
  );
}
