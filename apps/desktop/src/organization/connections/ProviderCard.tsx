// One connectable platform of the catalogue.
import type { PlatformProvider } from './platformRecords';

export interface ProviderCardProps {
  provider: PlatformProvider;
  manager: boolean;
  creating: boolean;
  onAuthorize(): void;
}

export function ProviderCard({ provider, manager, creating, onAuthorize }: ProviderCardProps) {
  return (
    <li className="pc-card pc-provider">
      <h3 className="pc-card-title">{provider.name}</h3>
      <p className="pc-card-line">{provider.configured ? '支持官方授权、账号资产同步和凭证管理' : provider.message}</p>
      <p className="pc-card-line pc-muted">发布、内容统计与互动能力分阶段接入</p>
      {manager ? (
        <button type="button" className="btn btn-primary btn-sm" disabled={!provider.configured || creating} onClick={onAuthorize}>
          {creating ? '正在发起授权…' : `授权连接 ${provider.name}`}
        </button>
      ) : null}
    </li>
  );
}
