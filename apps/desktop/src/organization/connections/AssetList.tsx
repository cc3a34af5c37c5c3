// The tab "账号信息": the platform accounts the connection may reach.
import type { UseQueryResult } from '@tanstack/react-query';

import { QueryState } from '../../ui/QueryState';
import { capabilityLabel, type PlatformAsset } from './platformRecords';

export function AssetList({ assets, connected }: { assets: UseQueryResult<{ items: PlatformAsset[] }>; connected: boolean }) {
  return (
    <QueryState
      query={assets}
      className="page-state"
      loading="正在加载…"
      inline
      failureClassName="pc-failure"
      empty={
        assets.data?.items.length === 0 ? (
          <div className="page-state">
            <p className="pc-empty-title">暂无账号信息</p>
            <p>{connected ? '请同步资产；同步失败不会清空已有资产。' : '完成授权后，会在这里展示有权访问的平台账号。'}</p>
          </div>
        ) : null
      }
    >
      {(data) => (
        <ul className="card-grid pc-assets">
          {data.items.map((asset) => (
            <li key={asset.id} className="pc-card">
              <span className="pc-card-title">{asset.name}</span>
              <span className="pc-card-line pc-muted">
                {asset.type} · {asset.externalId}
              </span>
              <span className={asset.accessState === 'active' ? 'pc-card-line' : 'pc-card-line pc-error'}>
                {asset.accessState === 'active' ? '当前连接可访问' : '当前连接已失去访问权限'}
              </span>
              <ul className="pc-capabilities">
                {(asset.capabilities ?? []).map((capability) => (
                  <li key={capability.key}>
                    <span>{capabilityLabel(capability.key)}</span>
                    <span className={capability.status === 'available' ? 'pc-ok' : 'pc-muted'}>
                      {capability.status === 'available' ? '可用' : capability.reason}
                    </span>
                  </li>
                ))}
              </ul>
            </li>
          ))}
        </ul>
      )}
    </QueryState>
  );
}
